#pragma once
// How configured field values are read from scene and template files. The runtime supplies
// a FieldSource over its file format; codecs here turn one value into a C++ field. A wrong
// value makes the source fail with the file, the object and the field named.

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/TypeInfo.h"

class GameObject;
class Transform;
class Component;
class Template;
class Asset;

/// One value in a scene file, positioned at a field (or an element or member of it).
class FieldSource {
 public:
  virtual ~FieldSource() = default;
  virtual int ReadInt() = 0;
  virtual float ReadFloat() = 0;
  virtual bool ReadBool() = 0;
  /// Writes a text value into out, reusing its storage.
  virtual void ReadString(std::string& out) = 0;
  std::string ReadString() {
    std::string s;
    ReadString(s);
    return s;
  }
  /// Reads an enumeration member given as a number or as one of names.
  virtual int ReadEnum(const std::vector<std::string_view>& names) = 0;
  /// Number of elements when the value is an array (fails otherwise).
  virtual size_t ArraySize() = 0;
  /// Visits element i of an array value.
  virtual void WithElement(size_t i, const std::function<void(FieldSource&)>& fn) = 0;
  /// Reads a plain record: every member of the value must name a field of info.
  virtual void ReadRecord(void* record, const TypeInfo& info) = 0;
  /// Registers a reference to a scene object, resolved once the whole file is loaded.
  virtual void ReadObjectRef(Ref<GameObject>& out) = 0;
  virtual void ReadTransformRef(Ref<Transform>& out) = 0;
  /// A reference to a component of the given type (or a subtype) on a referenced object.
  virtual void ReadComponentRef(const std::function<bool(Component*)>& assign, const TypeInfo& type) = 0;
  /// A template (spawnable object description) by file name.
  virtual const Template* ReadTemplate() = 0;
  /// A named asset of the given kind (audio clip, sprite, material...).
  virtual Asset* ReadAsset(std::string_view kind) = 0;
  /// Stops loading with an error naming the current field.
  [[noreturn]] virtual void Fail(std::string_view message) = 0;
};

/// Optional list of member names for an enumeration E, found by argument-dependent lookup:
/// std::vector<std::string_view> EnumNames(E);
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) { EnumNames(e); };

template <class T>
struct FieldCodec {
  static void Read(FieldSource& src, T& out) {
    if constexpr (std::is_same_v<T, int>) {
      out = src.ReadInt();
    } else if constexpr (std::is_same_v<T, float>) {
      out = src.ReadFloat();
    } else if constexpr (std::is_same_v<T, bool>) {
      out = src.ReadBool();
    } else if constexpr (std::is_same_v<T, std::string>) {
      src.ReadString(out);
    } else if constexpr (std::is_enum_v<T>) {
      if constexpr (NamedEnum<T>) {
        static const std::vector<std::string_view> names = EnumNames(T{});  // built once, not per read
        out = static_cast<T>(src.ReadEnum(names));
      } else
        out = static_cast<T>(src.ReadEnum({}));
    } else if constexpr (Describable<T>) {
      src.ReadRecord(&out, TypeInfoOf<T>());
    } else {
      static_assert(sizeof(T) == 0, "no FieldCodec for this field type");
    }
  }
};

template <>
struct FieldCodec<Vec2> {
  static void Read(FieldSource& src, Vec2& out) {
    if (src.ArraySize() != 2) src.Fail("expected an array of 2 numbers");
    float v[2];
    for (size_t i = 0; i < 2; ++i) src.WithElement(i, [&](FieldSource& e) { v[i] = e.ReadFloat(); });
    out = {v[0], v[1]};
  }
};

template <>
struct FieldCodec<Vec3> {
  static void Read(FieldSource& src, Vec3& out) {
    if (src.ArraySize() != 3) src.Fail("expected an array of 3 numbers");
    float v[3];
    for (size_t i = 0; i < 3; ++i) src.WithElement(i, [&](FieldSource& e) { v[i] = e.ReadFloat(); });
    out = {v[0], v[1], v[2]};
  }
};

template <>
struct FieldCodec<Color> {
  static void Read(FieldSource& src, Color& out) {
    size_t n = src.ArraySize();
    if (n != 3 && n != 4) src.Fail("expected an array of 3 or 4 numbers");
    float v[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < n; ++i) src.WithElement(i, [&](FieldSource& e) { v[i] = e.ReadFloat(); });
    out = {v[0], v[1], v[2], v[3]};
  }
};

/// Writes the whole list: the elements already there keep their storage (a kept buffer's
/// stale elements are overwritten, records first set back to their defaults).
template <class T>
struct FieldCodec<std::vector<T>> {
  static void Read(FieldSource& src, std::vector<T>& out) {
    size_t n = src.ArraySize();
    out.resize(n);
    for (size_t i = 0; i < n; ++i) src.WithElement(i, [&](FieldSource& e) { ReadElement(e, out[i]); });
  }
  static void ReadElement(FieldSource& e, T& slot) {
    if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
      // Text and lists are written whole.
    } else if constexpr (Describable<T> && std::is_copy_assignable_v<T>) {
      static const T kDefault{};
      slot = kDefault;  // a copy keeps the record's own text and list storage
    } else {
      slot = T{};
    }
    FieldCodec<T>::Read(e, slot);
  }
  template <class U>
  struct IsVector : std::false_type {};
  template <class U>
  struct IsVector<std::vector<U>> : std::true_type {};
};

template <>
struct FieldCodec<Ref<GameObject>> {
  static void Read(FieldSource& src, Ref<GameObject>& out) { src.ReadObjectRef(out); }
};

template <>
struct FieldCodec<Ref<Transform>> {
  static void Read(FieldSource& src, Ref<Transform>& out) { src.ReadTransformRef(out); }
};

/// References to components: Ref<T> for any component type T.
template <class T>
  requires(std::is_base_of_v<Component, T>)
struct FieldCodec<Ref<T>> {
  static void Read(FieldSource& src, Ref<T>& out) {
    Ref<T>* slot = &out;
    src.ReadComponentRef(
        [slot](Component* c) {
          T* t = dynamic_cast<T*>(c);
          if (!t) return false;
          *slot = Ref<T>(t);
          return true;
        },
        TypeInfoOf<T>());
  }
};

template <>
struct FieldCodec<const Template*> {
  static void Read(FieldSource& src, const Template*& out) { out = src.ReadTemplate(); }
};

/// Assets are referenced by name; T names its kind with a static AssetKind.
template <class T>
  requires(std::is_base_of_v<Asset, T>)
struct FieldCodec<T*> {
  static void Read(FieldSource& src, T*& out) { out = static_cast<T*>(src.ReadAsset(T::AssetKind)); }
};
