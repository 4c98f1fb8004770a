#pragma once

// The one kind of value that crosses between threads. A value owns all its data
// (strings, byte buffers, lists and maps are held by value), so sending one copies it
// whole into the receiver and the two threads never share memory. Only a send port is
// a handle: copies of it address the same receive port.

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ports.h"
#include "platform/type_error.h"

namespace quillbarge::platform {

using Bytes = std::vector<std::uint8_t>;
using IntSet = std::set<std::int64_t>;

struct Null {
    bool operator==(const Null&) const = default;
};

template <class V>
class OrderedMap;

// Extra... are the program's own payload types (enumerations, records) that may cross
// as they are; each must be copyable and equality-comparable.
template <class... Extra>
class BasicValue {
  public:
    using List = std::vector<BasicValue>;
    using Map = OrderedMap<BasicValue>;
    using Port = SendPort<BasicValue>;
    using Variant = std::variant<Null, bool, std::int64_t, std::string, List, Map, IntSet, Bytes,
                                 Port, Extra...>;

    BasicValue() : v_(Null{}) {}
    BasicValue(Null) : v_(Null{}) {}
    BasicValue(std::nullptr_t) : v_(Null{}) {}
    BasicValue(bool b) : v_(b) {}
    BasicValue(int i) : v_(static_cast<std::int64_t>(i)) {}
    BasicValue(long i) : v_(static_cast<std::int64_t>(i)) {}
    BasicValue(long long i) : v_(static_cast<std::int64_t>(i)) {}
    BasicValue(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    BasicValue(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    BasicValue(const char* s) : v_(std::string(s)) {}
    BasicValue(std::string s) : v_(std::move(s)) {}
    BasicValue(std::string_view s) : v_(std::string(s)) {}
    BasicValue(List l) : v_(std::move(l)) {}
    BasicValue(Map m);
    BasicValue(IntSet s) : v_(std::move(s)) {}
    BasicValue(Bytes b) : v_(std::move(b)) {}
    BasicValue(Port p) : v_(std::move(p)) {}
    template <class E, class = std::enable_if_t<(std::is_same_v<std::decay_t<E>, Extra> || ...)>>
    BasicValue(E e) : v_(std::move(e)) {}

    bool isNull() const { return std::holds_alternative<Null>(v_); }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(v_);
    }
    template <class T>
    const T* getIf() const {
        return std::get_if<T>(&v_);
    }
    template <class T>
    T* getIf() {
        return std::get_if<T>(&v_);
    }
    // The held value of kind T; a TypeError names both kinds otherwise.
    template <class T>
    const T& as() const {
        if (const T* p = std::get_if<T>(&v_)) {
            return *p;
        }
        throw TypeError("expected " + std::string(kindName(Variant(std::in_place_type<T>))) +
                        " but got " + std::string(kindName()));
    }
    template <class T>
    T& as() {
        return const_cast<T&>(std::as_const(*this).template as<T>());
    }

    std::string_view kindName() const { return kindName(v_); }

    const Variant& variant() const { return v_; }

    bool operator==(const BasicValue& other) const { return v_ == other.v_; }

  private:
    static std::string_view kindName(const Variant& v) {
        static constexpr std::string_view base[] = {"null", "bool",    "int",   "text",     "list",
                                                    "map",  "int set", "bytes", "send port"};
        if (v.index() < std::size(base)) {
            return base[v.index()];
        }
        return "program value";
    }

    Variant v_;
};

// A map from text keys to values that keeps its keys in insertion order.
template <class V>
class OrderedMap {
  public:
    using Entry = std::pair<std::string, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const auto& e : entries) {
            set(e.first, e.second);
        }
    }

    // Replaces the value of an existing key in its place, or appends a new key.
    void set(std::string key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
        } else {
            entries_.emplace_back(std::move(key), std::move(value));
        }
    }
    // Appends a key that the caller knows is not in the map yet, without the search that
    // set() makes: for building large maps (thousands of keys) whose keys are unique.
    void appendUnique(std::string key, V value) {
        entries_.emplace_back(std::move(key), std::move(value));
    }
    void reserve(std::size_t n) { entries_.reserve(n); }
    const V* find(std::string_view key) const {
        for (const auto& e : entries_) {
            if (e.first == key) {
                return &e.second;
            }
        }
        return nullptr;
    }
    V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value at key; a TypeError when the key is missing.
    const V& at(std::string_view key) const {
        if (const V* v = find(key)) {
            return *v;
        }
        throw TypeError("missing key \"" + std::string(key) + "\"");
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) {
            out.push_back(e.first);
        }
        return out;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

  private:
    std::vector<Entry> entries_;
};

template <class... Extra>
BasicValue<Extra...>::BasicValue(Map m) : v_(std::move(m)) {}

}  // namespace quillbarge::platform
