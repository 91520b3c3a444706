/*
 * Builds the CBrixaException for a failure: a service code is kept beside the text DescribeError
 * finds for it in a fixed table, while a transport message is kept as given with an empty code.
 */
#include "BrixaException.h"

#include <map>

namespace {

const std::map<std::string, std::string>& ErrorTable() {
  // Never destroyed: workers may still fail while the process exits.
  static const auto* table = new std::map<std::string, std::string>{
      {"-1", "不可预知异常"},
      {"100", "服务调用成功"},
      {"101", "上传文件对象失败"},
      {"102", "下载文件对象失败"},
      {"103", "创建桶对象失败"},
      {"104", "删除桶失败"},
      {"105", "删除对象不存在"},
      {"106", "上传对象已存在,请重新命名对象重试"},
      {"107", "请求的桶或者文件对象不存在,请确认后重试"},
      {"108", "创建的桶对象已存在,请重新命名桶对象重试"},
      {"109", "请求的桶对象不存在"},
      {"111", "签名认证失败,请检查secretKey和accessKey是否正确"},
      {"115", "请求的桶中已存在该文件对象,请重命名后重试"},
      {"204", "创出最大可创建桶数额限制"},
      {"401", "调用过于频繁,超过API调用次数限制"},
  };
  return *table;
}

}  // namespace

std::string DescribeError(const std::string& code) {
  auto it = ErrorTable().find(code);
  // An unlisted code stays visible: "110" gives "NotFoundCode:110", and an empty code gives just
  // the prefix.
  if (it == ErrorTable().end()) return "NotFoundCode:" + code;
  return "code:" + code + ",msg:" + it->second;
}

CBrixaException MakeServiceException(const std::string& code) { return CBrixaException(code, DescribeError(code)); }

CBrixaException MakeTransportException(const std::string& message) { return CBrixaException("", message); }
