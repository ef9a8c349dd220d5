#pragma once
// The dictionary-XML converter: a Dictionary whose values may be
// dictionaries and ordered lists, written as an XML document in one of two
// dialects and read back.
//
// Dialect flag True: the property-list dialect, root "plist" version "1.0",
// the entries in its one "dict" element. False: the xmldict dialect, root
// "xmldict" version "1.1", the entries directly in the root; only it has the
// elements "null", "color" and "file".

#include "settings/Dictionary.h"
#include "settings/FolderItem.h"
#include "settings/MemoryBlock.h"
#include "settings/Variant.h"

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace XMLDictionary {

// A document whose elements nest deeper than this (the element that holds
// the entries counting as one level, a "plist" root above it as none) is not
// accepted, so that no input can exhaust the stack.
inline constexpr int kMaxDepth = 1000;

inline constexpr const char* kPlistDocType =
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
inline constexpr const char* kXmldictDocType =
    "<!DOCTYPE xmldict PUBLIC \"-//Quorvanta//DTD XMLDICT 1.1//EN\" "
    "\"http://www.quorvanta.com/DTDs/XMLDictionary-1.1.dtd\">";

// The containers whose entries have been written during one export, by
// identity.
using Visited = std::unordered_set<const void*>;

// ---- Writing ----

// Writes the document text into the file, replacing it as a whole: the text
// is flushed to disk in a new file of the same folder, which then takes the
// file's place; a write killed part-way leaves at worst one temporary file,
// which the next write removes. False for a nil file, a file its owner made
// read-only (it is left as it is) or when any step fails; the old file then
// stays as it was and no temporary file is left. `why`, when given, receives
// one line saying what failed.
bool SaveXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file,
             bool plistDialect, std::string* why = nullptr);
// The document text with the dialect's document type line as its second line.
std::string ExportXMLString(const std::shared_ptr<Dictionary>& d, bool plistDialect);
// The document tree of the whole dictionary, without document type.
std::unique_ptr<pugi::xml_document> ExportXML(const std::shared_ptr<Dictionary>& d,
                                              bool plistDialect);
// The whole text of a document: the XML declaration, then its nodes.
std::string ToString(const pugi::xml_document& doc);

// Writes the value's entries into the element at level 1, with a new visited
// list.
void ParseStorage(const Variant& v, pugi::xml_node e, bool plistDialect);
// The writer's recursion.
void ParseStorage(const Variant& v, pugi::xml_node e, Visited& visited, int level,
                  bool plistDialect);
// Places a line end and `level` tabs before the node and, when trailing, as
// its last child too.
void IndentNode(pugi::xml_node n, int level, bool trailing);

// Uniform access to the entries of a Dictionary or a Collection.
std::size_t StorageCount(const Variant& v);
Variant StorageKey(const Variant& v, std::size_t i);
Variant StorageValue(const Variant& v, std::size_t i);

// ---- Reading ----

// Parses the text (whitespace kept) and reads it; False when it is not
// well-formed XML or the document is not accepted. The dictionary then is
// unchanged; otherwise the entries read are added to it.
bool LoadXML(const std::shared_ptr<Dictionary>& d, std::string_view text);
// True when the root, its version and the nesting depth are accepted and the
// entries have been read into the dictionary.
bool LoadXML(const std::shared_ptr<Dictionary>& d, const pugi::xml_document& doc);
// The reader's recursion over the element's children into the container.
void ParseXML(pugi::xml_node p, const Variant& container);
// The element's text: its text children, and the markup of any other child.
std::string NodeContents(pugi::xml_node n);
// Sets the value under the key of a Dictionary (nothing for a nil key) or
// appends it to a Collection.
void StoreValue(const Variant& key, const Variant& value, const Variant& container);
// The value under the key when the container is a Dictionary that has it.
Variant StorageByKey(const Variant& container, const Variant& key);

} // namespace XMLDictionary
