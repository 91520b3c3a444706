// Image file decoders and encoders: PNG through libpng, JPEG through
// libjpeg-turbo, GIF through giflib, BMP and ICO parsed here.
#include "ImageCodecs.h"

#include "win/file.h"
#include "win/utf8.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cwctype>

namespace platform::image {
namespace {

// The bytes are put together one by one, so p needs no alignment and the host's byte order does
// not matter. The cast on p[3] keeps a top byte of 0x80 or more from being shifted into the sign
// bit of an int.
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Bytes per row with rows padded to a multiple of four, as BMP and ICO store them. Five pixels at
// 24 bits are 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes, one of them padding.
size_t Stride(int64_t width, int bpp) { return static_cast<size_t>(((width * bpp + 31) / 32) * 4); }

// The result is false in every case, so a caller can store the reason and return in one statement.
// A null reason just drops the text.
bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Decoders call this before they size a pixel buffer from numbers found in the file.
bool CheckSize(int64_t width, int64_t height, std::string* reason) {
  if (SaneSize(width, height)) return true;
  return Fail(reason, "dimensions " + SizeText(width, height) + " out of range");
}

}  // namespace

bool SaneSize(int64_t width, int64_t height) {
  // The side limits are tested before the product, so the multiplication cannot overflow. 8192 x
  // 8192 is exactly kMaxPixels and passes; 8193 x 8192 does not.
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// Judges by leading bytes alone; each test first checks that enough bytes are there, so short or
// empty input ends as Unknown. A match says nothing about whether the rest of the file decodes.
Format Sniff(const uint8_t* data, size_t size) {
  if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) return Format::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::Jpeg;
  // Four characters are compared, so both GIF87a and GIF89a match.
  if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0) return Format::Gif;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Format::Bmp;
  // ICO has no signature text, just a zero word, a type (1 icon, 2 cursor) and a count, so this
  // weaker test comes last.
  if (size >= 6 && Read16(data) == 0 && (Read16(data + 2) == 1 || Read16(data + 2) == 2) && Read16(data + 4) > 0)
    return Format::Ico;
  return Format::Unknown;
}

// Takes what follows the last dot of the whole path, without regard to case: "photo.JPG" gives
// Jpeg. A dot in a directory name with none in the file name leaves a separator in the extension,
// which matches nothing.
Format FormatOfName(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return Format::Unknown;
  std::wstring ext = path.substr(dot + 1);
  for (auto& c : ext) c = static_cast<wchar_t>(towlower(c));
  if (ext == L"bmp" || ext == L"dib") return Format::Bmp;
  if (ext == L"png") return Format::Png;
  if (ext == L"jpg" || ext == L"jpeg" || ext == L"jpe" || ext == L"jfif") return Format::Jpeg;
  if (ext == L"gif") return Format::Gif;
  if (ext == L"ico") return Format::Ico;
  return Format::Unknown;
}

void Log(const std::wstring& path, const std::string& reason) {
  std::fprintf(stderr, "image: %s: %s\n", WideToUtf8(path).c_str(), reason.c_str());
}

// The buffer is cleared only once the file is open, and after a later failure it holds the part
// read so far, so callers must go by the result.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* data, std::string* reason) {
  FILE* file = FOpen(std::wstring_view(path), "rb");
  if (!file) return Fail(reason, "cannot open the file");
  data->clear();
  uint8_t chunk[65536];
  bool ok = true;
  for (size_t n; (n = fread(chunk, 1, sizeof(chunk), file)) > 0;) {
    // Checked before the append, so the buffer never grows past kMaxFileBytes even when the file's
    // length is not known beforehand.
    if (data->size() + n > kMaxFileBytes) {
      ok = Fail(reason, "file larger than " + std::to_string(kMaxFileBytes) + " bytes");
      break;
    }
    data->insert(data->end(), chunk, chunk + n);
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart. With ok already
  // false, the size message is kept.
  if (ok && ferror(file)) ok = Fail(reason, "read error");
  FClose(file);
  return ok;
}

bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& data, std::string* reason) {
  FILE* file = FOpen(std::wstring_view(path), "wb");
  if (!file) return Fail(reason, "cannot create the file");
  bool ok = fwrite(data.data(), 1, data.size(), file) == data.size();
  // The close stands on the left of && so that it runs even after a failed write. Its result
  // counts because buffered bytes may reach the disk only here.
  ok = FClose(file) == 0 && ok;
  return ok || Fail(reason, "write error");
}

// ---- BMP --------------------------------------------------------------------------------------------------

bool DecodeBmp(const uint8_t* data, size_t size, Bmp* bmp, std::string* reason) {
  // 54 is the 14-byte file header plus the 40-byte info header; all the fixed fields read below
  // lie within it.
  if (size < 54) return Fail(reason, "truncated BMP header");
  const uint32_t offset = Read32(data + 10);
  const uint32_t headerSize = Read32(data + 14);
  // The sum is made in 64 bits, since a header size near 4 GiB would wrap in 32 and pass the test.
  if (headerSize < 40 || 14 + uint64_t(headerSize) > size) return Fail(reason, "bad BMP header size");
  const int32_t width = static_cast<int32_t>(Read32(data + 18));
  const int32_t rawHeight = static_cast<int32_t>(Read32(data + 22));
  const int bpp = Read16(data + 28);
  const uint32_t compression = Read32(data + 30);
  const uint32_t colorsUsed = Read32(data + 46);
  // Uncompressed only; 32-bit bit fields are taken as the usual BGRA layout.
  if (!(compression == 0 || (compression == 3 && bpp == 32)))
    return Fail(reason, "unsupported BMP compression " + std::to_string(compression));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
    return Fail(reason, "unsupported BMP depth " + std::to_string(bpp));
  // Widened before the sign changes, because the lowest int32_t has no positive counterpart in 32
  // bits.
  const int64_t height = rawHeight < 0 ? -int64_t(rawHeight) : rawHeight;
  if (!CheckSize(width, height, reason)) return false;
  const size_t stride = Stride(width, bpp);
  // Once this holds, each row read in the loop below lies inside data, so the loop has no bounds
  // checks of its own.
  if (uint64_t(offset) + uint64_t(stride) * height > size) return Fail(reason, "truncated BMP pixels");
  bmp->width = width;
  bmp->height = static_cast<int>(height);
  bmp->bpp = bpp;
  // The palette gets its full size for the depth even when the file lists fewer colours, so any
  // index a pixel can hold stays in range. Deeper images get an empty one.
  bmp->palette.assign(bpp <= 8 ? size_t(1) << bpp : 0, RGBQUAD{0, 0, 0, 0});
  if (bpp <= 8) {
    // Zero means a full table, and a count too large for the depth is cut to it. A 4-bit file that
    // states 10 colours fills entries 0 to 9 and leaves 10 to 15 black.
    const size_t entries = colorsUsed == 0 || colorsUsed > bmp->palette.size() ? bmp->palette.size() : colorsUsed;
    // The colour table follows the info header at its stated size, which may be more than 40
    // bytes.
    const uint64_t paletteAt = 14 + uint64_t(headerSize);
    if (paletteAt + entries * 4 > size) return Fail(reason, "truncated BMP colour table");
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* p = data + paletteAt + i * 4;
      bmp->palette[i] = RGBQUAD{p[0], p[1], p[2], 0};
    }
  }
  bmp->pixels.assign(size_t(width) * bmp->height, 0);
  const bool topDown = rawHeight < 0;
  for (int row = 0; row < bmp->height; ++row) {
    const uint8_t* src = data + offset + stride * row;
    // A positive height means the last row is stored first: with three rows, stored row 0 becomes
    // y = 2. Either way the result is top-down.
    const int y = topDown ? row : bmp->height - 1 - row;
    uint32_t* out = &bmp->pixels[size_t(y) * width];
    for (int x = 0; x < width; ++x) {
      switch (bpp) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        case 1: out[x] = (src[x / 8] >> (7 - x % 8)) & 1; break;
        // The even pixel is the high half of the byte: x = 3 reads the low half of byte 1.
        case 4: out[x] = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F; break;
        case 8: out[x] = src[x]; break;
        case 24: out[x] = Argb(0xFF, src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
        // The fourth byte is kept as alpha just as stored, zero included.
        default: out[x] = Argb(src[4 * x + 3], src[4 * x + 2], src[4 * x + 1], src[4 * x]); break;
      }
    }
  }
  return true;
}

// Expects the layout DecodeBmp produces: width * height pixels, top-down, with palette indices up
// to 8 bits. An empty result is the sign of failure, as there is no reason string here.
std::vector<uint8_t> EncodeBmp(const Bmp& bmp) {
  std::vector<uint8_t> out;
  const size_t stride = Stride(bmp.width, bmp.bpp);
  // Pixels start right after the headers and the colour table: 54 bytes in without a palette, 54 +
  // 256 * 4 = 1078 with 256 colours.
  const uint32_t offset = static_cast<uint32_t>(14 + 40 + bmp.palette.size() * 4);
  const uint64_t total = offset + uint64_t(stride) * bmp.height;
  // The file size field has 32 bits, so a larger image cannot be described. The test also comes
  // before the memory is reserved.
  if (total > UINT32_MAX) return out;
  out.reserve(static_cast<size_t>(total));
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(total));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(bmp.width));
  // A positive height declares bottom-up rows, so the loop below must write the last row first.
  Put32(out, static_cast<uint32_t>(bmp.height));
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(bmp.bpp));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(stride * bmp.height));
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, static_cast<uint32_t>(bmp.palette.size()));
  Put32(out, 0);
  for (const RGBQUAD& c : bmp.palette) {
    out.push_back(c.rgbBlue);
    out.push_back(c.rgbGreen);
    out.push_back(c.rgbRed);
    out.push_back(0);
  }
  std::vector<uint8_t> row(stride);
  for (int y = bmp.height - 1; y >= 0; --y) {
    // The 1-bit and 4-bit cases OR their pixels into the row, so bits of the row before would show
    // through without this. It also keeps the padding bytes zero.
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < bmp.width; ++x) {
      const uint32_t pixel = bmp.pixels[size_t(y) * bmp.width + x];
      switch (bmp.bpp) {
        case 1: row[x / 8] |= static_cast<uint8_t>((pixel & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<uint8_t>((pixel & 0x0F) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(pixel); break;
        case 24: std::memcpy(&row[3 * x], &pixel, 3); break;  // little-endian: B, G, R
        default: std::memcpy(&row[4 * x], &pixel, 4); break;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// ---- PNG --------------------------------------------------------------------------------------------------

bool DecodePng(const uint8_t* data, size_t size, ImageFrame* frame, std::string* reason, bool* alpha) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  // libpng's simplified API wants the struct zeroed and the version set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return Fail(reason, std::string("PNG: ") + image.message);
  if (!CheckSize(image.width, image.height, reason)) {
    // The header read left libpng state attached to image. On the normal path
    // png_image_finish_read releases it, but this return never gets that far.
    png_image_free(&image);
    return false;
  }
  // Must be read before the next statement, which replaces the file's format with the one we ask
  // for.
  if (alpha) *alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // libpng converts palette, grey and 16-bit files to this one layout, with opaque alpha where the
  // file has none.
  image.format = PNG_FORMAT_BGRA;
  frame->width = static_cast<int>(image.width);
  frame->height = static_cast<int>(image.height);
  frame->delayMs = 0;
  frame->pixels.assign(size_t(image.width) * image.height, 0);
  // BGRA bytes on a little-endian machine are 0xAARRGGBB words.
  if (!png_image_finish_read(&image, nullptr, frame->pixels.data(), 0, nullptr))
    return Fail(reason, std::string("PNG: ") + image.message);
  return true;
}

namespace {

// Where the encoded bytes go: a buffer, or straight into a file.
struct PngSink {
  // Set exactly one of the two: WritePngBytes tests the buffer first and otherwise writes to file
  // without checking it for null.
  std::vector<uint8_t>* buffer = nullptr;
  FILE* file = nullptr;
};

void WritePngBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->buffer) {
    sink->buffer->insert(sink->buffer->end(), data, data + size);
  } else if (fwrite(data, 1, size, sink->file) != size) {
    // Does not return: it goes through PngFail to the setjmp in PngRowsTo, which turns it into a
    // false result.
    png_error(png, "write error");
  }
}
// Empty but needed: given a null flush function, libpng installs its own, which treats the io
// pointer as a FILE*, and ours is a PngSink.
void FlushPng(png_structp) {}
// libpng requires that its error handler does not return. The message is copied into the caller's
// string before the jump, as its text may not outlive the call.
[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
// Replaces the default handler, which prints warnings to stderr.
void PngWarn(png_structp, png_const_charp) {}

}  // namespace

bool EncodePng(const ImageFrame& frame, bool alpha, std::vector<uint8_t>* out, std::string* reason) {
  // A frame's rows have no gap between them, so the row distance equals the width.
  return EncodePngRows(frame.pixels.data(), size_t(frame.width), frame.width, frame.height, alpha, out, reason);
}

namespace {

// Shared by the buffer and the file encoder; only the sink differs. It neither opens nor closes
// the sink, and after a failure the sink may hold the start of a PNG, which the caller has to deal
// with.
bool PngRowsTo(PngSink& sink, const uint32_t* pixels, size_t rowWords, int width, int height, bool alpha,
               std::string* reason) {
  // Its address goes to libpng as the error pointer, so it is declared outside the setjmp and must
  // live as long as png does.
  std::string message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, PngFail, PngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail(reason, "PNG: out of memory");
  }
  // An error in any libpng call below comes back here with a nonzero value. Both structs are
  // released at this one place, so the calls below need no checks of their own.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Fail(reason, "PNG: " + message);
  }
  png_set_write_fn(png, &sink, WritePngBytes, FlushPng);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The rows are the frame's own 0xAARRGGBB words (B, G, R, A in memory):
  // no copy in another layout first.
  png_set_bgr(png);
  // The words stay four bytes wide while the file takes three, so this makes libpng skip the byte
  // after each colour. It needs the colour type, hence its place after png_set_IHDR.
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  // rowWords counts pixels, not bytes, and may exceed width, so a part of a wider picture can be
  // written. The product is made in size_t to stay clear of int overflow.
  for (int y = 0; y < height; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + size_t(y) * rowWords));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePngRows(const uint32_t* pixels, size_t rowWords, int width, int height, bool alpha, std::vector<uint8_t>* out,
                   std::string* reason) {
  // Earlier contents are dropped at once, so a failed encode does not leave the old data in place.
  out->clear();
  // Room for the raw rows: pages only count once the compressed bytes reach them.
  out->reserve(size_t(width) * height * (alpha ? 4 : 3));
  PngSink sink;
  sink.buffer = out;
  return PngRowsTo(sink, pixels, rowWords, width, height, alpha, reason);
}

bool WritePngRows(const std::wstring& path, const uint32_t* pixels, size_t rowWords, int width, int height, bool alpha,
                  std::string* reason) {
  PngSink sink;
  sink.file = FOpen(std::wstring_view(path), "wb");
  if (!sink.file) return Fail(reason, "cannot create the file");
  bool ok = PngRowsTo(sink, pixels, rowWords, width, height, alpha, reason);
  // The file is closed whatever ok says, and before the delete below, since Windows does not
  // remove a file that is open this way. An earlier encoder message is not overwritten by the
  // close error.
  if (FClose(sink.file) != 0 && ok) ok = Fail(reason, "write error");
  // No half-written picture is left behind.
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

// ---- JPEG -------------------------------------------------------------------------------------------------
namespace {

// manager must stay the first member: the library hands back a pointer to it, and the handlers
// cast that pointer to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

// Replaces the library's default handler, which ends the process. The text is formatted before the
// jump because it is built from fields of cinfo.
void JpegFail(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  longjmp(error->jump, 1);
}

// Negative levels are warnings, the others trace output. The early end is only noted here;
// DecodeJpeg tests the flag after each row and again at the end. Other warnings pass silently.
void JpegMessage(j_common_ptr cinfo, int level) {
  // A stream that ends early is padded by the library; we refuse it instead.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(cinfo->err)->truncated = true;
}

// Progressive files with thousands of scans cost minutes of work: stop them.
void JpegScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // The 501st scan ends the decoding, by the same jump that JpegFail uses.
  if (cinfo->is_decompressor && d->input_scan_number > 500) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(error->message, sizeof(error->message), "too many scans");
    longjmp(error->jump, 1);
  }
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, ImageFrame* frame, std::string* reason) {
  jpeg_decompress_struct cinfo;
  JpegError error{};
  // Fills the whole manager with defaults, so our own handlers have to be set after it.
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegMessage;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegScans;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    // Assigning a new vector gives the memory back, which clear() would not do.
    frame->pixels = std::vector<uint32_t>();
    return Fail(reason, std::string("JPEG: ") + error.message);
  }
  jpeg_create_decompress(&cinfo);
  // Set after jpeg_create_decompress, which zeroes the struct apart from the error manager and
  // client data.
  cinfo.progress = &progress;
  // A limit of 512 MiB on the library's own working memory, apart from the pixel budget that
  // CheckSize keeps.
  cinfo.mem->max_memory_to_use = 512L << 20;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!CheckSize(cinfo.image_width, cinfo.image_height, reason)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Has to stand between the header read, which sets a default, and the start. With BGRA the
  // decoder writes our 0xAARRGGBB words directly, alpha 0xFF.
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  frame->width = static_cast<int>(cinfo.output_width);
  frame->height = static_cast<int>(cinfo.output_height);
  frame->delayMs = 0;
  frame->pixels.assign(size_t(frame->width) * frame->height, 0);
  // output_scanline is advanced by the library and serves as the row index. Without the truncated
  // test the remaining rows would be filled from padding.
  while (cinfo.output_scanline < cinfo.output_height && !error.truncated) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&frame->pixels[size_t(cinfo.output_scanline) * frame->width]);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (error.truncated) {
    // Destroyed without jpeg_finish_decompress, which raises an error when rows are still unread.
    jpeg_destroy_decompress(&cinfo);
    return Fail(reason, "JPEG: truncated");
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // Finishing reads on to the end marker, so the early end may show up only now, with all rows
  // already decoded.
  if (error.truncated) return Fail(reason, "JPEG: truncated");
  return true;
}

bool EncodeJpeg(const ImageFrame& frame, int quality, std::vector<uint8_t>* out, std::string* reason) {
  jpeg_compress_struct cinfo;
  JpegError error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return Fail(reason, std::string("JPEG: ") + error.message);
  }
  jpeg_create_compress(&cinfo);
  // With a null buffer the library allocates and enlarges the output itself. It belongs to us
  // afterwards, hence the free on both ways out.
  jpeg_mem_dest(&cinfo, &buffer, &bytes);
  cinfo.image_width = static_cast<JDIMENSION>(frame.width);
  cinfo.image_height = static_cast<JDIMENSION>(frame.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;  // JPEG has no alpha: it is dropped
  // Derives the file's colour space and sampling from in_color_space, so the input fields must be
  // set before it, and the quality after it, or the defaults would replace it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library's row type is not const, but compression only reads the pixels.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(&frame.pixels[size_t(cinfo.next_scanline) * frame.width]));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // buffer and bytes are final only after jpeg_finish_compress, which writes out the last part.
  out->assign(buffer, buffer + bytes);
  std::free(buffer);
  return true;
}

// ---- GIF --------------------------------------------------------------------------------------------------
namespace {

struct GifSource {
  const uint8_t* data;
  size_t size;
  // Read position. GifRead never moves it past size, so size - at cannot wrap.
  size_t at;
};

int GifRead(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  // A negative length counts as zero instead of turning into a huge size_t. Near the end fewer
  // bytes are returned than asked for, which giflib takes as a read error.
  const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), source->size - source->at);
  std::memcpy(out, source->data + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

// Closes the decoder on every return of the function that holds it; a failed open leaves a null
// pointer, which is skipped.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// GifErrorString gives null for codes it does not know, so the number is shown then. DecodeGif
// cuts the five-character prefix off again where it adds a frame number.
std::string GifText(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text ? text : "error " + std::to_string(code));
}

}  // namespace

namespace {

// Counts the frames without decoding them (their compressed data is skipped).
bool CountGifFrames(const uint8_t* data, size_t size, int64_t* count, std::string* reason) {
  // Has its own source and decoder, so counting does not move the position DecodeGif reads from.
  GifSource source{data, size, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&source, GifRead, &error)};
  GifFileType* gif = closer.gif;
  if (!gif) return Fail(reason, GifText(error));
  *count = 0;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return Fail(reason, GifText(gif->Error));
    // Only the trailer record ends the count with success; a file that stops before it fails here,
    // before any frame is decoded.
    if (record == TERMINATE_RECORD_TYPE) return true;
    int code = 0;
    GifByteType* block = nullptr;
    if (record == EXTENSION_RECORD_TYPE) {
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return Fail(reason, GifText(gif->Error));
      while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return Fail(reason, GifText(gif->Error));
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR || DGifGetCode(gif, &code, &block) == GIF_ERROR)
        return Fail(reason, GifText(gif->Error));
      // giflib sets block to null after the last sub-block. All of them must be consumed, or the
      // next record type would be read from the middle of the image data.
      while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return Fail(reason, GifText(gif->Error));
      ++*count;
    }
  }
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, std::vector<ImageFrame>* frames, std::string* reason) {
  frames->clear();
  GifSource source{data, size, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&source, GifRead, &error)};
  GifFileType* gif = closer.gif;
  if (!gif) return Fail(reason, GifText(error));
  const int width = gif->SWidth, height = gif->SHeight;
  if (!CheckSize(width, height, reason)) return false;
  // Every frame is a full canvas: refuse animations over the budget before
  // decoding any of them.
  int64_t count = 0;
  if (!CountGifFrames(data, size, &count, reason)) return false;
  // The budget covers all frames together. At 640 x 480 a frame has 307200 pixels, so 109 frames
  // fit into 33554432 and 110 are refused.
  if (count * width * height > kMaxAnimationPixels)
    return Fail(reason, "GIF: " + std::to_string(count) + " frames of " + SizeText(width, height) + " exceed " +
                            std::to_string(kMaxAnimationPixels) + " pixels in all");
  // The canvas starts fully transparent and carries the picture from frame to frame; frames only
  // paint over it.
  std::vector<uint32_t> canvas(size_t(width) * height, 0), previous;
  // Holds the settings for the next image. They arrive in an extension before it, so they are kept
  // across loop turns; a frame without one uses these defaults.
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return Fail(reason, GifText(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return Fail(reason, GifText(gif->Error));
      // block[0] is the length of the sub-block and its data starts at block + 1. Shorter blocks
      // are ignored, while a block giflib rejects fails the file.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR)
        return Fail(reason, "GIF: bad graphic control block");
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return Fail(reason, GifText(gif->Error));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return Fail(reason, GifText(gif->Error));
    const GifImageDesc& desc = gif->Image;
    const int frameNumber = static_cast<int>(frames->size()) + 1;
    // A frame may be larger than the canvas, so its size is checked separately: the line buffer is
    // sized from it.
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxSide || desc.Height > kMaxSide)
      return Fail(reason, "GIF: frame " + std::to_string(frameNumber) + " has dimensions " +
                              SizeText(desc.Width, desc.Height));
    // A frame's own colour table takes precedence over the global one.
    const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colors) return Fail(reason, "GIF: frame " + std::to_string(frameNumber) + " has no colour table");
    // Saved before drawing, since this is the state to return to once the frame has been shown.
    if (control.DisposalMode == DISPOSE_PREVIOUS) previous = canvas;
    line.resize(static_cast<size_t>(desc.Width));
    // Interlaced frames store rows in four passes.
    static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? starts[pass] : 0, step = desc.Interlace ? steps[pass] : 1;
      for (int row = start; row < desc.Height; row += step) {
        // The line is decoded even if it falls outside the canvas, because the rows follow each
        // other in one compressed stream.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
          return Fail(reason, "GIF: frame " + std::to_string(frameNumber) + ": " + GifText(gif->Error).substr(5));
        const int y = desc.Top + row;
        if (y < 0 || y >= height) continue;
        for (int i = 0; i < desc.Width; ++i) {
          const int x = desc.Left + i;
          if (x < 0 || x >= width) continue;
          const int index = line[i];
          // Skipping leaves the earlier picture visible at this pixel. NO_TRANSPARENT_COLOR is
          // negative, so no index equals it.
          if (index == control.TransparentColor) continue;
          if (index >= colors->ColorCount) continue;
          const GifColorType& c = colors->Colors[index];
          canvas[size_t(y) * width + x] = Argb(0xFF, c.Red, c.Green, c.Blue);
        }
      }
    }
    ImageFrame frame;
    frame.width = width;
    frame.height = height;
    // GIF delays are in hundredths of a second: 7 becomes 70 ms. Zero stays zero.
    frame.delayMs = control.DelayTime * 10;
    // A full copy, as the canvas is changed further for the next frame.
    frame.pixels = canvas;
    frames->push_back(std::move(frame));
    // What the frame leaves for the next one.
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      // The frame's rectangle is clipped to the canvas, as frames may reach beyond it, and made
      // transparent; the file's background colour is not used.
      for (int row = std::max(0, desc.Top); row < std::min(height, desc.Top + desc.Height); ++row)
        for (int x = std::max(0, desc.Left); x < std::min(width, desc.Left + desc.Width); ++x)
          canvas[size_t(row) * width + x] = 0;
    } else if (control.DisposalMode == DISPOSE_PREVIOUS && !previous.empty()) {
      // previous now holds the drawn picture, which does no harm: it is copied anew before the
      // next frame that needs it.
      canvas.swap(previous);
    }
    // The settings apply to one image only, so the next frame must not inherit them.
    control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (frames->empty()) return Fail(reason, "GIF: no frames");
  return true;
}

// ---- ICO --------------------------------------------------------------------------------------------------

bool DecodeIco(const uint8_t* data, size_t size, int wantWidth, int wantHeight, ImageFrame* frame, int* hotX,
               int* hotY, std::string* reason) {
  if (size < 6) return Fail(reason, "ICO: truncated header");
  const int type = Read16(data + 2), count = Read16(data + 4);
  if (Read16(data) != 0 || (type != 1 && type != 2) || count == 0) return Fail(reason, "ICO: bad header");
  // Six header bytes plus 16 per entry, so the loop below can read each entry without further
  // checks.
  if (6 + size_t(count) * 16 > size) return Fail(reason, "ICO: truncated directory");
  // The entry nearest the wanted size, deeper colours first among equals.
  int best = -1;
  int64_t bestScore = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + i * 16;
    // A side is stored in one byte, where 0 stands for 256.
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bits = Read16(e + 6);
    // With no wanted width the distance is the negative area, so the largest entry scores lowest
    // and wins. A missing wanted height is taken to equal the width.
    const int64_t distance = wantWidth > 0 ? std::abs(w - wantWidth) + std::abs(h - (wantHeight > 0 ? wantHeight : wantWidth))
                                           : -(int64_t(w) * h);
    // The lowest score wins, and the factor 64 lets size outweigh depth. For an icon wanted at 32,
    // a 32 x 32 entry scores -32 with 32 bits and -8 with 8 bits, while 48 x 48 with 32 bits
    // scores 2016. On equal scores the first entry stays.
    const int64_t score = distance * 64 - bits;
    if (best < 0 || score < bestScore) best = i, bestScore = score;
  }
  const uint8_t* e = data + 6 + best * 16;
  const uint32_t bytes = Read32(e + 8), offset = Read32(e + 12);
  // Eight bytes is the least the PNG signature test below reads.
  if (uint64_t(offset) + bytes > size || bytes < 8) return Fail(reason, "ICO: entry outside the file");
  // A cursor entry keeps its hot spot in these two words; for an icon both results are 0.
  if (hotX) *hotX = type == 2 ? Read16(e + 4) : 0;
  if (hotY) *hotY = type == 2 ? Read16(e + 6) : 0;
  const uint8_t* p = data + offset;
  // An entry may be a complete PNG file. It carries its own alpha, so no mask is applied to it.
  if (png_sig_cmp(p, 0, 8) == 0) return DecodePng(p, bytes, frame, reason);
  // A DIB: header, colour table, colour pixels, then a 1-bit AND mask; its
  // height counts both halves.
  if (bytes < 40) return Fail(reason, "ICO: truncated bitmap header");
  const uint32_t headerSize = Read32(p);
  const int32_t width = static_cast<int32_t>(Read32(p + 4));
  const int32_t doubled = static_cast<int32_t>(Read32(p + 8));
  const int bpp = Read16(p + 14);
  const uint32_t colorsUsed = Read32(p + 32);
  if (headerSize < 40 || headerSize > bytes) return Fail(reason, "ICO: bad bitmap header");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
    return Fail(reason, "ICO: unsupported depth " + std::to_string(bpp));
  // A stored height of 64 means 32 rows of picture and 32 of mask. A negative height stays
  // negative or becomes 0, and CheckSize refuses it.
  const int64_t height = doubled / 2;
  if (!CheckSize(width, height, reason)) return false;
  // The number of colours really stored, which also places the pixels. An 8-bit image that states
  // 16 colours has 16 entries, and an index from 16 up is drawn opaque black below.
  const size_t entries = bpp <= 8 ? (colorsUsed && colorsUsed < (1u << bpp) ? colorsUsed : (1u << bpp)) : 0;
  const size_t colorStride = Stride(width, bpp), maskStride = Stride(width, 1);
  const uint64_t pixelsAt = headerSize + entries * 4;
  // Both positions count from the start of the entry, not of the file, and are compared with the
  // entry's own length.
  const uint64_t maskAt = pixelsAt + uint64_t(colorStride) * height;
  if (maskAt > bytes) return Fail(reason, "ICO: truncated pixels");
  // A missing or short mask is accepted; the pixels then count as not masked.
  const bool hasMask = maskAt + uint64_t(maskStride) * height <= bytes;
  frame->width = width;
  frame->height = static_cast<int>(height);
  frame->delayMs = 0;
  frame->pixels.assign(size_t(width) * height, 0);
  bool anyAlpha = false;
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = p + pixelsAt + colorStride * row;
    // Rows are stored bottom-up, so stored row 0 goes to the last row of the frame.
    uint32_t* out = &frame->pixels[size_t(height - 1 - row) * width];
    for (int x = 0; x < width; ++x) {
      uint32_t pixel;
      if (bpp <= 8) {
        size_t index = bpp == 8 ? src[x] : bpp == 4 ? (src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F : (src[x / 8] >> (7 - x % 8)) & 1;
        const uint8_t* c = index < entries ? p + headerSize + index * 4 : nullptr;
        pixel = c ? Argb(0xFF, c[2], c[1], c[0]) : 0xFF000000u;
      } else if (bpp == 24) {
        pixel = Argb(0xFF, src[3 * x + 2], src[3 * x + 1], src[3 * x]);
      } else {
        pixel = Argb(src[4 * x + 3], src[4 * x + 2], src[4 * x + 1], src[4 * x]);
        // Some 32-bit images leave every alpha byte at zero; taken literally they would be
        // invisible. One nonzero byte is enough to treat the channel as real.
        anyAlpha = anyAlpha || src[4 * x + 3] != 0;
      }
      out[x] = pixel;
    }
  }
  // Without an alpha channel of its own, the AND mask says what shows.
  if (!(bpp == 32 && anyAlpha)) {
    for (int row = 0; row < height; ++row) {
      const uint8_t* mask = hasMask ? p + maskAt + maskStride * row : nullptr;
      uint32_t* out = &frame->pixels[size_t(height - 1 - row) * width];
      for (int x = 0; x < width; ++x) {
        // A set bit means transparent, the leftmost pixel being the highest bit.
        const bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
        // For a 32-bit pixel 0x00112233 without real alpha, a clear mask bit gives 0xFF112233 and
        // a set one gives 0.
        out[x] = transparent ? 0 : (out[x] | 0xFF000000u);
      }
    }
  }
  return true;
}

}  // namespace platform::image
