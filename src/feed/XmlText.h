// Escaping and serialising XML text the way the written feed lays it out: two spaces of
// indentation a level and CR LF after every line.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace quillcast {

// How every piece of XML is parsed: the blank text between elements, comments and processing
// instructions are kept, so that what no field maps is written back as it stood.
inline constexpr unsigned kXmlParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

// Characters XML 1.0 forbids (control characters, U+FFFE, U+FFFF) are written as U+FFFD by
// both escaping routines.
// Character data: & < > escaped; every line break becomes CR LF.
void AppendEscapedText(std::string& out, std::string_view text);
// Character data as it reads: the five named references and numeric ones become their
// characters; anything else that starts with "&" stays as it is.
std::string DecodeReferences(std::string_view text);
// An attribute value in double quotes: & < > " escaped, tab and line breaks as references.
void AppendEscapedAttribute(std::string& out, std::string_view value);
// ` name="value"`.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value);
// Raw markup whose line breaks become CR LF.
void AppendWithCrLf(std::string& out, std::string_view text);
void AppendIndent(std::string& out, int depth);

// Makes XML text hold no character XML 1.0 forbids, neither as itself nor as a character
// reference: each becomes U+FFFD (references outside comments, CDATA sections and processing
// instructions, where they are no references). A reference to U+0000 then no longer cuts a
// value short.
void ReplaceForbiddenCharacters(std::string& text);

// The text before an element's first child node, when the tree was parsed with
// parse_embed_pcdata, which keeps it in the element itself rather than in a node of its own;
// empty otherwise. Every routine here reads it where that text node would stand.
inline std::string_view EmbeddedText(pugi::xml_node element) {
  return element.type() == pugi::node_element ? element.value() : "";
}
inline bool HasEmbeddedText(pugi::xml_node element) { return !EmbeddedText(element).empty(); }

// Past the first `terminator` at or after `from` ("-->" of a comment, "?>" of a processing
// instruction); npos when there is none.
size_t PastTerminator(std::string_view text, size_t from, std::string_view terminator);

// Past the end of the comment, CDATA section or processing instruction that opens at `lt`;
// npos when it does not end, and `lt` itself when none of the three opens there.
size_t PastCommentCdataOrPi(std::string_view text, size_t lt);

// Where the start tag that goes on at `from` (past its name) ends: the place of its ">", which
// a quoted attribute value may hold too; npos when the text ends first, and when `strict`, at a
// "<" outside the quotes.
size_t StartTagEnd(std::string_view text, size_t from, bool strict = false);

// True when the element's tree is more than `limit` levels deep. Iterative.
bool NestsDeeperThan(pugi::xml_node element, int limit);

// An element and everything in it, indented for `depth`, every line ended with CR LF. An
// element that holds text beside other nodes is written as it stands, with no indentation
// inside, as is any element its tree holds.
void AppendElement(std::string& out, pugi::xml_node element, int depth);
// An element, comment or processing instruction on lines of its own, indented for `depth`.
void AppendNode(std::string& out, pugi::xml_node node, int depth);
// A node and its content exactly as it stands, with no line breaks added.
void AppendRaw(std::string& out, pugi::xml_node node);

}  // namespace quillcast
