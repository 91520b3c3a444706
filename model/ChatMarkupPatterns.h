// The patterns that received chat mark-up is read with, in the matcher's
// syntax (model/AtlRegex.h). The two emoticon patterns carry the emoticon
// image host.
#pragma once

#include <string>

extern const wchar_t kWebImageAnchorPattern[];
extern const wchar_t kFileAnchorPattern[];
extern const wchar_t kFileLinkUrlPattern[];
extern const wchar_t kAnchorTextPattern[];
extern const wchar_t kFileTitlePattern[];
extern const wchar_t kImageUrlPattern[];
std::wstring WebEmoticonTagPattern();
std::wstring WebEmoticonUrlPattern();
