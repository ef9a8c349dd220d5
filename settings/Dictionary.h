#pragma once
// The framework's containers: a Dictionary of key and value pairs that
// enumerates its keys in the order they were first set, and a Collection, an
// ordered list whose items are counted from 1. Both are reference objects,
// held through shared pointers.

#include "settings/Variant.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class Dictionary {
  public:
    static std::shared_ptr<Dictionary> Make() { return std::make_shared<Dictionary>(); }

    std::size_t Count() const { return entries_.size(); }
    // Keys compare by kind and value (a String exactly, letter case counts;
    // an object by identity).
    bool HasKey(const Variant& key) const { return index_.count(key) != 0; }
    // The value under the key; nil when there is none.
    Variant Value(const Variant& key) const;
    // Sets the value under the key; a new key goes to the end of the order.
    void Value(const Variant& key, Variant value);

    // The i-th key and its value in the order of enumeration, i from 0.
    const Variant& Key(std::size_t i) const { return entries_.at(i).first; }
    const Variant& ValueAt(std::size_t i) const { return entries_.at(i).second; }

  private:
    std::vector<std::pair<Variant, Variant>> entries_;
    std::unordered_map<Variant, std::size_t, VariantHash> index_;
};

class Collection {
  public:
    static std::shared_ptr<Collection> Make() { return std::make_shared<Collection>(); }

    std::size_t Count() const { return items_.size(); }
    // Appends at the end.
    void Add(Variant v) { items_.push_back(std::move(v)); }
    // Item i, counted from 1; nil outside 1 to Count.
    Variant Item(std::size_t i) const {
        return i >= 1 && i <= items_.size() ? items_[i - 1] : Variant();
    }

  private:
    std::vector<Variant> items_;
};
