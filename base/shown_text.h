// Texts from outside (a logger, a log file, a file name, a device path) made safe to show: a
// terminal, a window or a JSON reader gets well-formed UTF-8 on one line, never a control byte
// that moves the cursor, sets a title or forges a line of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace datrel {

// The length of the well-formed UTF-8 character (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF) that starts `text`; 0 when none does.
std::size_t Utf8CharacterLength(std::string_view text);

// `text` with every byte that starts no well-formed UTF-8 character replaced by U+FFFD, one
// for each such byte.
std::string ValidUtf8(std::string_view text);

// ValidUtf8 of `text` with its control characters written out: "\n", "\r", "\t", "\x1b" for
// the others below 0x20 and DEL, "\u0085" for those of U+0080..U+009F. Other texts are kept.
std::string ShownText(std::string_view text);

// A text of the loggers' code page (GBK) as it is shown: converted, then ShownText.
std::string ShownGbkText(std::string_view gbk);

}  // namespace datrel
