// Turning the bytes of a feed into UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillcast {

// Text in UTF-16 or UTF-32, decoded to UTF-8: recognised by its byte-order mark (which is
// dropped) or, without one, by how its first characters "<?" are spelt, as the appendix of
// XML 1.0 on detecting encodings describes; nothing for any other text.
std::optional<std::string> DecodeWideText(std::string_view bytes);

// The name in the XML declaration's encoding="..." near the start of the text; empty when
// there is none.
std::string DeclaredEncoding(std::string_view text);

// Whether the text's XML declaration, or its lack of one, has it read as UTF-8 as it stands.
bool DeclaresUtf8(std::string_view text);

// The text of an XML document as UTF-8: a byte-order mark (UTF-8, UTF-16, UTF-32) or the XML
// declaration decides, UTF-8 when neither says. A declaration naming a 16- or 32-bit encoding
// in text without a mark is taken as UTF-8 (the text was decoded already). Byte sequences that
// are invalid in their encoding become U+FFFD.
std::string DecodeXmlText(std::string text);

}  // namespace quillcast
