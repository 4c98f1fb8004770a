#pragma once

// The one map and the one set of the user interface whose iteration follows the order
// of first insertion (the Filters screen lists labels in scan order). Lookups go
// through a hash index; removal keeps the order of the remaining entries.

#include <utility>
#include <vector>

#include <QHash>

namespace quillbarge {

template <class K, class V>
class InsertionOrderedMap {
  public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    InsertionOrderedMap() = default;
    InsertionOrderedMap(std::initializer_list<Entry> entries) {
        for (const auto& [key, value] : entries) {
            insert(key, value);
        }
    }

    // Adds the key at the end, or replaces the value of an existing key in its place.
    void insert(const K& key, V value) {
        if (auto it = index_.constFind(key); it != index_.cend()) {
            entries_[*it].second = std::move(value);
            return;
        }
        index_.insert(key, static_cast<qsizetype>(entries_.size()));
        entries_.emplace_back(key, std::move(value));
    }

    // Adds the key at the end unless it is there already; true when it was added.
    bool insertIfAbsent(const K& key, V value) {
        if (contains(key)) {
            return false;
        }
        insert(key, std::move(value));
        return true;
    }

    bool remove(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) {
            return false;
        }
        const qsizetype position = *it;
        index_.erase(it);
        entries_.erase(entries_.begin() + position);
        for (auto i = static_cast<std::size_t>(position); i < entries_.size(); ++i) {
            index_[entries_[i].first] = static_cast<qsizetype>(i);
        }
        return true;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }

    bool contains(const K& key) const { return index_.contains(key); }
    const V* find(const K& key) const {
        auto it = index_.constFind(key);
        return it == index_.cend() ? nullptr : &entries_[*it].second;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(entries_.size());
        for (const auto& entry : entries_) {
            out.push_back(entry.first);
        }
        return out;
    }

    bool operator==(const InsertionOrderedMap& other) const { return entries_ == other.entries_; }

  private:
    std::vector<Entry> entries_;
    QHash<K, qsizetype> index_;
};

template <class T>
class InsertionOrderedSet {
  public:
    using const_iterator = typename std::vector<T>::const_iterator;

    InsertionOrderedSet() = default;
    InsertionOrderedSet(std::initializer_list<T> values) {
        for (const auto& value : values) {
            insert(value);
        }
    }

    bool insert(const T& value) { return map_.insertIfAbsent(value, Unit{}); }
    bool remove(const T& value) { return map_.remove(value); }
    bool contains(const T& value) const { return map_.contains(value); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    std::vector<T> values() const { return map_.keys(); }

    bool operator==(const InsertionOrderedSet& other) const { return map_ == other.map_; }

    // Iteration yields the values in insertion order.
    class Iterator {
      public:
        using Inner = typename InsertionOrderedMap<T, int>::const_iterator;
        explicit Iterator(Inner inner) : inner_(inner) {}
        const T& operator*() const { return inner_->first; }
        Iterator& operator++() {
            ++inner_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return inner_ == other.inner_; }

      private:
        Inner inner_;
    };
    Iterator begin() const { return Iterator(map_.begin()); }
    Iterator end() const { return Iterator(map_.end()); }

  private:
    using Unit = int;
    InsertionOrderedMap<T, Unit> map_;
};

}  // namespace quillbarge
