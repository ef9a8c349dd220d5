/*
 * Looks keys up through index_, which holds each key's position in entries_; entries_ keeps keys
 * in the order they were first set.
 */
#include "settings/Dictionary.h"

Variant Dictionary::Value(const Variant& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? Variant() : entries_[it->second].second;
}

void Dictionary::Value(const Variant& key, Variant value) {
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added)
        entries_.emplace_back(key, std::move(value));
    else
        entries_[it->second].second = std::move(value);
}
