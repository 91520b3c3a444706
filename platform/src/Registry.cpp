/*
 * Implements registry calls on text files, one per hive. A call first resolves its HKEY to a hive,
 * a path and access rights, then either parses the whole hive file for reading or changes it
 * through a rewrite done under the file's lock. No parsed data is kept between calls, so an open
 * handle is only a remembered path, and the key is looked up afresh whenever its values are used.
 * Names keep their spelling in the file but are matched by an ASCII upper-case form.
 */
#include "win/registry.h"

#include "FilesInternal.h"
#include "win/utf8.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

enum class Hive { CurrentUser, LocalMachine };

// One of these bits is enough to make a request count as a write in Denied, so KEY_ALL_ACCESS is
// caught by the same test.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000u /* DELETE */ |
                                0x00040000u /* WRITE_DAC */ | 0x00080000u /* WRITE_OWNER */ | 0x40000000u /* GENERIC_WRITE */ |
                                0x10000000u /* GENERIC_ALL */;

// An unset variable and one set to nothing both give the empty string, so callers need a single
// test.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The environment override wins over the user's configuration folder. An empty result means there
// is no place to store hives, and HiveFile passes that on as an empty file name.
std::string StoreFolder() {
  std::string folder = Env("VANTREL_REGISTRY_DIR");
  if (!folder.empty()) return platform::NativePath(folder);
  std::string config = platform::UserConfigFolder();
  return config.empty() ? "" : config + "/vantrel/registry";
}

std::string HiveFile(Hive hive) {
  if (StoreFolder().empty()) return "";
  return StoreFolder() + (hive == Hive::CurrentUser ? "/HKEY_CURRENT_USER" : "/HKEY_LOCAL_MACHINE");
}

// Only the exact text "1" opens the machine hive for writing; "true" or "yes" leaves it read-only.
bool MachineWritable() { return Env("VANTREL_REGISTRY_HKLM_WRITABLE") == "1"; }

// Folds a to z only, whatever the locale, so a name gives the same map key on every machine: "Run"
// and "RUN" both become "RUN", while accented letters stay distinct by case.
std::wstring Folded(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return out;
}

// "A\\\\B\\" and "A\\B" name one key.
std::wstring JoinPath(std::wstring_view parent, LPCWSTR subKey) {
  std::wstring out(parent);
  // A null or empty subKey adds nothing, so the result is the parent's own path and Open yields
  // another handle to the same key.
  std::wstring_view rest = subKey ? subKey : L"";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring_view::npos) end = rest.size();
    // Empty pieces are skipped, which drops leading, doubled and trailing backslashes: parent "A"
    // with "\B\\C\" gives "A\B\C".
    if (end > start) {
      if (!out.empty()) out += L'\\';
      out.append(rest.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

// Either text or bytes is in use, never both; IsText(type) decides which one is written, read and
// returned.
struct StoredValue {
  std::wstring name;
  DWORD type = REG_NONE;
  std::wstring text;  // REG_SZ and REG_EXPAND_SZ
  std::string bytes;  // every other type
};

struct StoredKey {
  std::wstring path;
  std::map<std::wstring, StoredValue> values;  // by folded name
};

// REG_MULTI_SZ counts as binary on purpose of its layout: its inner NULs would be lost in the text
// form, which ends at the first NUL.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// A hive file: one line per key ("K", path) and per value ("V", path, name,
// type, data), fields separated by tabs; texts percent-escaped, binary data
// in hex.
class HiveStore {
 public:
  // A last line without a newline is still parsed. Lines that ParseLine does not recognise, such
  // as the "#" header, are dropped and so do not survive the next rewrite.
  explicit HiveStore(const std::string& bytes) {
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      ParseLine(bytes.substr(start, end - start));
      start = end + 1;
    }
  }

  // The maps are ordered by folded name, so equal contents give equal bytes, and each key's line
  // comes before those of its values.
  std::string Bytes() const {
    std::string out = "# Registry hive: K<tab>key, V<tab>key<tab>name<tab>type<tab>data\n";
    for (const auto& key : keys_) {
      std::string path = Escape(key.second.path);
      out += "K\t" + path + "\n";
      for (const auto& value : key.second.values) {
        const StoredValue& v = value.second;
        out += "V\t" + path + "\t" + Escape(v.name) + "\t" + std::to_string(v.type) + "\t" +
               (IsText(v.type) ? Escape(v.text) : Hex(v.bytes)) + "\n";
      }
    }
    return out;
  }

  // The root (empty path) exists even in an empty hive, although it has no entry in keys_ until a
  // value is stored there.
  bool HasKey(const std::wstring& path) const { return path.empty() || keys_.count(Folded(path)) > 0; }

  // Creates the key and its missing parents; true when it was new.
  bool CreateKey(const std::wstring& path) {
    if (keys_.count(Folded(path))) return false;
    size_t slash = path.rfind(L'\\');
    // Recursion stops at the first ancestor that exists or has no backslash: for "A\B\C" with only
    // "A" present, "A\B" is added first, then "A\B\C". An existing key keeps the spelling it was
    // created with.
    if (slash != std::wstring::npos) CreateKey(path.substr(0, slash));
    keys_[Folded(path)].path = path;
    return true;
  }

  // The pointer leads into keys_ and is good only while this store lives. For the root it is null
  // until the root has its own entry.
  StoredKey* Key(const std::wstring& path) {
    auto it = keys_.find(Folded(path));
    return it == keys_.end() ? nullptr : &it->second;
  }

 private:
  // Tabs and line ends would break the line format, and "%" must be escaped as well so that
  // Unescape can tell it from an escape. The text "a<tab>5%" becomes "a%095%25".
  static std::string Escape(std::wstring_view text) {
    std::string out;
    for (char c : platform::WideToUtf8(text)) {
      if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
        char buffer[4];
        snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
        out += buffer;
      } else {
        out += c;
      }
    }
    return out;
  }

  static std::wstring Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      // Two characters must follow the "%". For "%09" the test is 2 < 3 and it is decoded; a
      // cut-off "%0" is kept as plain text.
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return platform::Utf8ToWide(out);
  }

  static std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned loop variable keeps the shift result within 0 to 15; with a signed char, bytes
    // from 0x80 up would index before the table.
    for (unsigned char c : bytes) {
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    return out;
  }

  static std::string Unhex(std::string_view hex) {
    std::string out;
    // Takes digits in pairs and ignores an odd one at the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      out += static_cast<char>(std::strtol(std::string(hex.substr(i, 2)).c_str(), nullptr, 16));
    }
    return out;
  }

  void ParseLine(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    // The "<=" keeps an empty field after a final tab. A value with empty data ends in a tab, and
    // without that field it would have four fields instead of five and be dropped.
    while (start <= line.size()) {
      size_t end = line.find('\t', start);
      if (end == std::string_view::npos) end = line.size();
      fields.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    if (fields.size() == 2 && fields[0] == "K") {
      CreateKey(Unescape(fields[1]));
    } else if (fields.size() == 5 && fields[0] == "V") {
      std::wstring path = Unescape(fields[1]);
      // Does nothing if the key is known, and guarantees that Key(path) below is not null even
      // when a value line comes without its key line. If a name occurs twice, the later line wins.
      CreateKey(path);
      StoredValue value;
      value.name = Unescape(fields[2]);
      value.type = static_cast<DWORD>(std::strtoul(std::string(fields[3]).c_str(), nullptr, 10));
      if (IsText(value.type)) {
        value.text = Unescape(fields[4]);
      } else {
        value.bytes = Unhex(fields[4]);
      }
      Key(path)->values[Folded(value.name)] = std::move(value);
    }
  }

  std::map<std::wstring, StoredKey> keys_;  // by folded path
};

// The outcome of the read is not checked: a hive file that does not exist yet acts as a hive
// without keys.
HiveStore LoadHive(Hive hive) {
  std::string bytes;
  platform::ReadWholeFile(HiveFile(hive), &bytes);
  return HiveStore(bytes);
}

// Applies `edit` to the hive file under its lock; `edit` returns the status
// and sets `changed` when the file must be written.
LSTATUS EditHive(Hive hive, const std::function<LSTATUS(HiveStore&, bool& changed)>& edit) {
  std::string file = HiveFile(hive);
  if (!platform::CreateFolders(StoreFolder())) return ERROR_ACCESS_DENIED;
  // Carries the edit's own result out of the callback, whose return value only tells whether to
  // write the file.
  LSTATUS status = ERROR_SUCCESS;
  bool ok = platform::RewriteFileLocked(file, [&](std::string& contents) {
    HiveStore store(contents);
    bool changed = false;
    status = edit(store, changed);
    if (changed) contents = store.Bytes();
    return changed;
  });
  // A failed rewrite takes precedence over the edit's status. When the rewrite call succeeds, the
  // status may still be an error, such as ERROR_FILE_NOT_FOUND from a delete that changed nothing.
  return ok ? status : static_cast<LSTATUS>(GetLastError());
}

// What a key handle stands for: a position in a hive and the rights granted at opening. It holds
// no file open and no lock.
struct KeyObject : platform::KernelObject {
  KeyObject(Hive hive, std::wstring path, REGSAM access) : hive(hive), path(std::move(path)), access(access) {}
  Hive hive;
  std::wstring path;
  REGSAM access;
};

// An open key: a predefined root (all access) or one of our handles.
std::optional<KeyObject> Resolve(HKEY key) {
  if (key == HKEY_CURRENT_USER) return KeyObject(Hive::CurrentUser, L"", KEY_ALL_ACCESS);
  if (key == HKEY_LOCAL_MACHINE) {
    // Computed on each call, so the root's rights follow the environment, while rights in an
    // already opened handle stay as granted.
    return KeyObject(Hive::LocalMachine, L"", MachineWritable() ? KEY_ALL_ACCESS : KEY_READ);
  }
  auto object = platform::LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(key));
  if (!object) return std::nullopt;
  // Returns a copy, so the caller's work is not disturbed if another thread closes the handle
  // meanwhile.
  return *object;
}

bool Denied(Hive hive, REGSAM desired) { return hive == Hive::LocalMachine && (desired & kWriteAccess) && !MachineWritable(); }

LSTATUS Open(const KeyObject& parent, LPCWSTR subKey, REGSAM desired, PHKEY result, bool create, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::wstring path = JoinPath(parent.path, subKey);
  bool exists = LoadHive(parent.hive).HasKey(path);
  // Existence is tested before access, so opening a missing machine key for writing reports "not
  // found" rather than "access denied".
  if (!exists && !create) return ERROR_FILE_NOT_FOUND;
  if (Denied(parent.hive, desired)) return ERROR_ACCESS_DENIED;
  bool created = false;
  if (!exists) {
    // Denied looks only at the rights asked for. Creating a machine key with KEY_READ passes it,
    // and is stopped here because the read-only root lacks KEY_CREATE_SUB_KEY.
    if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    LSTATUS status = EditHive(parent.hive, [&](HiveStore& store, bool& changed) {
      // The existence test above ran outside this edit. If another process has added the key
      // since, CreateKey returns false, nothing is written and the disposition says the key was
      // opened.
      created = changed = store.CreateKey(path);
      return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  // These two bits select a registry view and are not rights; both views share the same hive file.
  REGSAM access = desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  *result = reinterpret_cast<HKEY>(platform::InsertHandle(std::make_shared<KeyObject>(parent.hive, path, access)));
  return ERROR_SUCCESS;
}

// A null name and an empty one both mean the key's default value.
std::wstring ValueName(LPCWSTR name) { return name ? name : L""; }

}  // namespace

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  auto parent = Resolve(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  return Open(*parent, subKey, desired, result, false, nullptr);
}

LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, const SECURITY_ATTRIBUTES*,
                               PHKEY result, LPDWORD disposition) {
  auto parent = Resolve(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  return Open(*parent, subKey, desired, result, true, disposition);
}

LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && size > 0) return ERROR_INVALID_PARAMETER;
  StoredValue value;
  value.name = ValueName(valueName);
  value.type = type;
  if (IsText(type)) {
    std::wstring_view text(reinterpret_cast<const WCHAR*>(data), data ? size / sizeof(WCHAR) : 0);
    // Stored without the terminator and cut at the first NUL; without a NUL, find gives npos and
    // the whole text is kept. The three characters "ab" plus NUL are stored as two.
    value.text = std::wstring(text.substr(0, text.find(L'\0')));
  } else {
    value.bytes.assign(reinterpret_cast<const char*>(data), data ? size : 0);
  }
  return EditHive(open->hive, [&](HiveStore& store, bool& changed) -> LSTATUS {
    if (open->path.empty()) store.CreateKey(L"");  // values of the hive's root
    StoredKey* stored = store.Key(open->path);
    // The handle holds only a path, so the key may have vanished from the file since it was
    // opened.
    if (!stored) return ERROR_KEY_DELETED;
    stored->values[Folded(value.name)] = value;
    changed = true;
    return ERROR_SUCCESS;
  });
}

// The size is negotiated: without `size` the call only checks existence and type, with `size` but
// no `data` it reports the bytes needed, and a buffer that is too small gets ERROR_MORE_DATA and
// the needed size with nothing copied.
LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  HiveStore store = LoadHive(open->hive);
  StoredKey* stored = store.Key(open->path);
  if (!stored) return ERROR_FILE_NOT_FOUND;
  auto it = stored->values.find(Folded(ValueName(valueName)));
  if (it == stored->values.end()) return ERROR_FILE_NOT_FOUND;
  const StoredValue& value = it->second;
  std::string bytes = value.bytes;
  if (IsText(value.type)) {
    // Puts back the terminator that RegSetValueExW removed, and counts it: "ab" needs three
    // WCHARs.
    bytes.assign(reinterpret_cast<const char*>(value.text.c_str()), (value.text.size() + 1) * sizeof(WCHAR));
  }
  if (type) *type = value.type;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (!size) return ERROR_SUCCESS;
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, bytes.data(), bytes.size());
  *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return EditHive(open->hive, [&](HiveStore& store, bool& changed) -> LSTATUS {
    StoredKey* stored = store.Key(open->path);
    // When nothing was erased, `changed` stays false and the file is not rewritten.
    if (!stored || stored->values.erase(Folded(ValueName(valueName))) == 0) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  // The predefined roots are not in the handle table, so closing them succeeds without doing
  // anything.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  HANDLE handle = reinterpret_cast<HANDLE>(key);
  // Checks the kind first, so that a handle to something else, such as an event, is not removed
  // through this call.
  if (!platform::LookupHandleAs<KeyObject>(handle)) return ERROR_INVALID_HANDLE;
  return platform::RemoveHandle(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
