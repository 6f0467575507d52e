// UTF-8 <-> UTF-16 conversions used by the document engine (ZIP names, file paths).
#pragma once
#include <string>
#include <string_view>

// UTF-8 to UTF-16; each invalid or truncated sequence becomes one U+FFFD.
std::u16string decode_utf8_lossy(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string encode_utf8(std::u16string_view text);
