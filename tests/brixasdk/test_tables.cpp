// The MIME table read from mime.types and the service's error table.
#include <gtest/gtest.h>

#include "BrixaException.h"
#include "MimeTypes.h"
#include "TestSupport.h"

TEST(MimeTypes, ReadsTheFileAsTheServiceExpects) {
  // Repeated tabs and spaces separate like single ones. The carriage return of the text/plain line
  // falls into its third field, so "txt" still matches, while on the text/csv line it sticks to
  // the extension.
  CMimeTypes table;
  table.Parse(
      "# comment without a tab\n"
      "image/jpeg\t\tjpeg jpg  jpe\n"
      "image/png\tpng\n"
      "image/x-png\tpng\n"
      "\n"
      "text/plain\ttxt\tignored field\r\n"
      "text/csv\tcsv\r\n"
      "application/zip\tzip");  // last line without a line feed
  struct Case { const char* extension; const char* type; };
  const Case cases[] = {
      {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"jpe", "image/jpeg"},
      {"png", "image/png"},                      // the earlier line wins
      {"PNG", "application/octet-stream"},       // case matters
      {"txt", "text/plain"},                     // a third field is ignored
      {"csv", "application/octet-stream"},       // CR LF: "csv\r" never matches
      {"csv\r", "text/csv"},
      {"zip", "application/zip"},
      {"", "application/octet-stream"},          // a name without a dot
      {"#", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Lookup(c.extension), c.type) << c.extension;
}

TEST(MimeTypes, AnOverlongLineEndsTheRead) {
  CMimeTypes table;
  // Type and tab take 4 characters, the x's 1019, so the 'y' is number 1024 and gets cut off. The
  // lookups below show that the shortened line still counts and that nothing after it is read.
  std::string longLine = "a/b\t" + std::string(1019, 'x') + "y\n";  // 1024 characters
  table.Parse("image/gif\tgif\n" + longLine + "image/bmp\tbmp\n");
  EXPECT_EQ(table.Lookup("gif"), "image/gif");
  EXPECT_EQ(table.Lookup(std::string(1019, 'x')), "a/b");  // its first 1023 characters count
  EXPECT_EQ(table.Lookup("bmp"), "application/octet-stream");
}

TEST(MimeTypes, AMissingFileLeavesTheTableEmpty) {
  testsupport::TempDir dir;
  CMimeTypes table;
  table.Load(dir.file("mime.types"));
  EXPECT_EQ(table.Lookup("png"), "application/octet-stream");
  testsupport::WriteFile(dir.file("mime.types"), "image/png\tpng\n");
  // Loads into the same object again: a failed load must not keep a later one from filling the
  // table.
  table.Load(dir.file("mime.types"));
  EXPECT_EQ(table.Lookup("png"), "image/png");
}

TEST(ErrorTable, DescribesServiceCodesAndNothingElse) {
  struct Case { std::string code, message; };
  // An unknown code is appended unchanged to "NotFoundCode:", which is also how a plain text such
  // as "Read File Failure" gets through. A line feed after 107 is enough to make it unknown.
  const Case cases[] = {
      {"111", "code:111,msg:签名认证失败,请检查secretKey和accessKey是否正确"},
      {"107", "code:107,msg:请求的桶或者文件对象不存在,请确认后重试"},
      {"-1", "code:-1,msg:不可预知异常"},
      {"401", "code:401,msg:调用过于频繁,超过API调用次数限制"},
      {"", "NotFoundCode:"},
      {"107\n", "NotFoundCode:107\n"},  // never trimmed
      {"Read File Failure", "NotFoundCode:Read File Failure"},
      {"110", "NotFoundCode:110"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeError(c.code), c.message);
    CBrixaException e = MakeServiceException(c.code);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.ErrorText(), c.message);
  }
  // A transport failure has no service code, so `Code()` is empty and the text comes back without
  // a table lookup or prefix.
  CBrixaException transport = MakeTransportException("http err,code:12029");
  EXPECT_EQ(transport.Code(), "");
  EXPECT_EQ(transport.ErrorText(), "http err,code:12029");
  // Throws a copy and catches it by the base class, as a general handler would. The text must
  // survive the copy, and the cast to a reference throws `std::bad_cast` if the object is not a
  // `CBrixaException`.
  try {
    throw CBrixaException(transport);
  } catch (const std::exception& e) {
    EXPECT_EQ(dynamic_cast<const CBrixaException&>(e).ErrorText(), "http err,code:12029");
  }
}
