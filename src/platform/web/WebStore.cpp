#include "platform/web/WebStore.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// clang-format off
// The item as bytes (one per character: the text is written as Latin-1), malloc'ed, or null
// when there is no such item or no localStorage. *size gets the length.
EM_JS(char*, ml_web_store_read, (const char* item, int* size), {
  let text = null;
  try {
    // Access itself can throw when the browser blocks storage, hence the try. An empty item still
    // yields a non-null pointer, as one extra byte is allocated, and decodes to an empty table.
    text = window.localStorage.getItem(UTF8ToString(item));
  } catch (e) {
    return 0;
  }
  if (text === null) return 0;
  const p = _malloc(text.length + 1);
  for (let i = 0; i < text.length; i++) HEAPU8[p + i] = text.charCodeAt(i) & 255;
  HEAP32[size >> 2] = text.length;
  return p;
});

// 0 when written, else 1 with the browser's reason in localStorage's own words logged.
EM_JS(int, ml_web_store_write, (const char* item, const char* bytes, int size), {
  let text = "";
  for (let i = 0; i < size; i += 8192)
    text += String.fromCharCode.apply(null,
                                      HEAPU8.subarray(bytes + i, bytes + Math.min(size, i + 8192)));
  try {
    // Each byte has become one character from 0 to 255, so reading returns the same bytes. The
    // text is built in pieces of 8192 because apply passes every byte as an argument, and engines
    // limit their number.
    window.localStorage.setItem(UTF8ToString(item), text);
    return 0;
  } catch (e) {
    console.warn('store: ' + e);
    return 1;
  }
});

// Copies the raw text and leaves the item itself in place until the next successful Save
// overwrites it. An earlier damaged copy is replaced.
EM_JS(void, ml_web_store_set_aside, (const char* item), {
  try {
    const name = UTF8ToString(item);
    window.localStorage.setItem(name + '.damaged', window.localStorage.getItem(name));
  } catch (e) {
  }
});
// clang-format on
#else
// Natively (the codec's tests) there is no browser: nothing is read, every write is refused.
static char* ml_web_store_read(const char*, int*) {
  return nullptr;
}
static int ml_web_store_write(const char*, const char*, int) {
  return 1;
}
static void ml_web_store_set_aside(const char*) {}
#endif

namespace ml::web {

namespace {

// The length in front lets a key or value contain any character, ':' included.
void Field(std::string& out, std::string_view s) {
  out += std::to_string(s.size());
  out.push_back(':');
  out.append(s);
}

// Takes one field off the front: "5:level1:7" gives the field "level" and leaves "1:7". The field
// is a view into the input, so that buffer must outlive it. On failure `in` is unchanged.
bool ReadField(std::string_view& in, std::string_view& field) {
  const size_t colon = in.find(':');
  // At most nine digits are accepted, so the length fits a 32-bit size_t.
  if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
  size_t n = 0;
  auto [p, ec] = std::from_chars(in.data(), in.data() + colon, n);
  // The last test catches text cut short; colon is below in.size(), so the subtraction cannot
  // wrap.
  if (ec != std::errc() || p != in.data() + colon || n > in.size() - colon - 1) return false;
  field = in.substr(colon + 1, n);
  in.remove_prefix(colon + 1 + n);
  return true;
}

// True when the entire text is one number in T's range: "12x" leaves a rest, and "3000000000" does
// not fit an int32_t.
template <class T>
bool ParseWhole(std::string_view s, T& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

}  // namespace

// An int 7 under "level" becomes "i5:level1:7".
std::string WebStore::Encode(const StoreTable& table) {
  std::string out;
  for (const std::string& key : table.Keys()) {
    const StoreValue& v = *table.Find(key);
    if (const auto* i = std::get_if<int32_t>(&v)) {
      out.push_back('i');
      Field(out, key);
      Field(out, std::to_string(*i));
    } else if (const auto* f = std::get_if<float>(&v)) {
      uint32_t bits;
      // The bits keep the float exact, where decimal text could round it: 0.5 is written as
      // 1056964608.
      std::memcpy(&bits, f, sizeof bits);
      out.push_back('f');
      Field(out, key);
      Field(out, std::to_string(bits));
    } else {
      out.push_back('t');
      Field(out, key);
      Field(out, std::get<std::string>(v));
    }
  }
  return out;
}

// Values gather in a separate table first, so a bad entry near the end leaves `table` untouched.
// Empty text is valid and adds nothing.
bool WebStore::Decode(std::string_view text, StoreTable& table) {
  StoreTable read;
  while (!text.empty()) {
    const char kind = text.front();
    text.remove_prefix(1);
    std::string_view key, value;
    if (!ReadField(text, key) || !ReadField(text, value)) return false;
    if (kind == 'i') {
      int32_t i;
      if (!ParseWhole(value, i)) return false;
      read.Put(key, i);
    } else if (kind == 'f') {
      uint32_t bits;
      if (!ParseWhole(value, bits)) return false;
      float f;
      std::memcpy(&f, &bits, sizeof f);
      read.Put(key, f);
    } else if (kind == 't') {
      read.Put(key, std::string(value));
    } else {
      return false;
    }
  }
  for (const std::string& key : read.Keys()) table.Put(key, *read.Find(key));
  return true;
}

WebStore::WebStore(std::string item) : item_(std::move(item)) {
  int size = 0;
  char* bytes = ml_web_store_read(item_.c_str(), &size);
  if (!bytes) return;
  // Decode works on views into `bytes`, so the free has to come after it.
  const bool ok = Decode(std::string_view(bytes, static_cast<size_t>(size)), table_);
  std::free(bytes);
  if (!ok) {
    ml_web_store_set_aside(item_.c_str());
    Debug::LogError("store: the saved values in '", item_, "' cannot be read; set aside as '",
                    item_, ".damaged', starting afresh");
    StoreNotice n;
    n.kind = StoreNotice::Kind::Recovered;
    n.setAside = item_ + ".damaged";
    n.reason = "unreadable";
    notice_ = n;
  }
}

// With an earlier refusal pending, even a setter that changed nothing tries the write again.
void WebStore::Save(bool changed) {
  if (!changed && !dirty_) return;
  const std::string text = Encode(table_);
  if (ml_web_store_write(item_.c_str(), text.data(), static_cast<int>(text.size())) == 0) {
    dirty_ = false;
    return;
  }
  // Counts refused changes; a failed retry without a new change is not counted.
  if (changed) ++failedWrites_;
  dirty_ = true;
  lastWriteError_ = "the browser refused to save (storage full or disabled)";
  Debug::LogError("store: ", lastWriteError_, "; values live in memory for now");
  // The player is told once per store; later refusals are just logged.
  if (!toldNotSaving_) {
    toldNotSaving_ = true;
    StoreNotice n;
    n.kind = StoreNotice::Kind::NotSaving;
    n.reason = lastWriteError_;
    notice_ = n;
  }
}

void WebStore::SetInt(std::string_view key, int value) {
  // Put's result tells Save whether the table changed, so setting the same value again normally
  // costs no write.
  Save(table_.Put(key, static_cast<int32_t>(value)));
}

void WebStore::SetFloat(std::string_view key, float value) {
  Save(table_.Put(key, value));
}

void WebStore::SetString(std::string_view key, std::string_view value) {
  Save(table_.Put(key, std::string(value)));
}

}  // namespace ml::web
