#pragma once
// Per-type registry of configured fields and methods callable by name. Component types
// and plain records describe themselves once in a static Describe(TypeBuilder<T>&); the
// scene loader writes fields by name through it and scheduled calls find methods by name.
// A field may carry a check that the loader runs once a whole file is read: a failed check
// fails the load, naming the file, the object, the component and the field.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

class Component;
class FieldSource;
class IComponentPool;
class GameObject;

/// Argument of a method called by name (none, or one plain value).
using MethodArg = std::variant<std::monostate, int, float, bool, std::string>;

/// A method of a component type that can be called by name.
struct MethodInfo {
  std::string name;
  void (*invoke)(Component&, const MethodArg&) = nullptr;
  /// The argument kind the method takes (index into MethodArg).
  size_t argKind = 0;
};

/// The heap buffers of one text or list field, kept from destroyed components of a pool so
/// that the next one read from a file writes into them instead of allocating.
class FieldBuffers {
 public:
  virtual ~FieldBuffers() = default;
  /// Takes the field's buffer from a component about to be destroyed.
  virtual void Keep(void* self) = 0;
  /// Puts a kept buffer into the field of a component that a file is about to set: the
  /// field holds stale contents until the read, which overwrites all of them.
  virtual void Lend(void* self) = 0;
};

/// A configured field of a type: read from a scene file by name.
struct FieldInfo {
  std::string name;
  std::function<void(void* self, FieldSource& src)> read;
  /// Empty, or a check of the loaded value: returns what is wrong, or "" when it is fine.
  std::function<std::string(const void* self)> check;
  /// Empty, or (for a text or list field) makes a pool's store of the field's buffers.
  std::function<std::unique_ptr<FieldBuffers>()> makeBuffers;
};

/// Everything the engine knows about a component type or plain record.
struct TypeInfo {
  std::string name;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  /// Creates the storage pool for a component type (nullptr for plain records).
  std::unique_ptr<IComponentPool> (*makePool)() = nullptr;
  /// Unique per C++ type; pools are keyed by it.
  size_t id = 0;

  const FieldInfo* FindField(std::string_view n) const {
    for (const auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const MethodInfo* FindMethod(std::string_view n) const {
    for (const auto& m : methods)
      if (m.name == n) return &m;
    return nullptr;
  }
};

size_t NextTypeId();

template <class T>
struct FieldCodec;  // defined in Fields.h

namespace detail {
template <class V>
struct KeepsBuffer : std::false_type {};
template <>
struct KeepsBuffer<std::string> : std::true_type {};
template <class E>
struct KeepsBuffer<std::vector<E>> : std::true_type {};

/// Kept buffers of field `member` of T, at most kKept of them.
template <class T, class V, class Owner>
class MemberBuffers final : public FieldBuffers {
 public:
  static constexpr size_t kKept = 64;
  explicit MemberBuffers(V Owner::*member) : member_(member) {}
  void Keep(void* self) override {
    V& field = Field(self);
    if (!HasHeap(field) || kept_.size() == kKept) return;
    if (kept_.capacity() == 0) kept_.reserve(kKept);
    kept_.push_back(std::move(field));
  }
  void Lend(void* self) override {
    if (kept_.empty()) return;
    V& field = Field(self);
    field.swap(kept_.back());
    if (!HasHeap(kept_.back())) kept_.pop_back();  // a default with a buffer of its own stays kept
  }

 private:
  V& Field(void* self) const { return static_cast<T*>(self)->*member_; }
  static bool HasHeap(const V& v) {
    if constexpr (std::is_same_v<V, std::string>)
      return v.capacity() > std::string().capacity();
    else
      return v.capacity() > 0;
  }
  V Owner::*member_;
  std::vector<V> kept_;
};

/// A base type's field buffers seen from a derived type's component.
template <class T, class B>
class BaseBuffers final : public FieldBuffers {
 public:
  explicit BaseBuffers(std::unique_ptr<FieldBuffers> base) : base_(std::move(base)) {}
  void Keep(void* self) override { base_->Keep(static_cast<B*>(static_cast<T*>(self))); }
  void Lend(void* self) override { base_->Lend(static_cast<B*>(static_cast<T*>(self))); }

 private:
  std::unique_ptr<FieldBuffers> base_;
};
}  // namespace detail

template <class T>
class TypeBuilder;

/// The TypeInfo of T, built on first use from T::Describe.
template <class T>
const TypeInfo& TypeInfoOf();

namespace detail {
template <class T>
struct MethodArgKind { static constexpr size_t value = 0; };
template <> struct MethodArgKind<int> { static constexpr size_t value = 1; };
template <> struct MethodArgKind<float> { static constexpr size_t value = 2; };
template <> struct MethodArgKind<bool> { static constexpr size_t value = 3; };
template <> struct MethodArgKind<std::string> { static constexpr size_t value = 4; };

template <auto M>
struct MethodThunk;
template <class C, void (C::*M)()>
struct MethodThunk<M> {
  using Class = C;
  static constexpr size_t kind = 0;
  static void Call(Component& c, const MethodArg&) { (static_cast<C&>(c).*M)(); }
};
template <class C, class A, void (C::*M)(A)>
struct MethodThunk<M> {
  using Class = C;
  using Arg = std::decay_t<A>;
  static constexpr size_t kind = MethodArgKind<Arg>::value;
  static void Call(Component& c, const MethodArg& a) {
    if (const Arg* v = std::get_if<Arg>(&a)) (static_cast<C&>(c).*M)(*v);
  }
};
}  // namespace detail

/// Fails a scene file that sets a name declared only as a check.
[[noreturn]] void FailNotConfigurable(FieldSource& src, const std::string& name);

/// Collects the fields and methods of T inside T::Describe.
template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  /// Declares a configured field written by the scene loader under name.
  template <class V, class Owner>
  TypeBuilder& Field(std::string name, V Owner::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.read = [member](void* self, FieldSource& src) { FieldCodec<V>::Read(src, static_cast<T*>(self)->*member); };
    if constexpr (detail::KeepsBuffer<V>::value)
      f.makeBuffers = [member] { return std::make_unique<detail::MemberBuffers<T, V, Owner>>(member); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  /// Declares a configured field that every loaded scene must give at least one element:
  /// a scene or template file that leaves it empty (or omits it) fails to load.
  template <class V, class Owner>
  TypeBuilder& NonEmptyField(std::string name, V Owner::*member) {
    Field(std::move(name), member);
    info_.fields.back().check = [member](const void* self) -> std::string {
      return (static_cast<const T*>(self)->*member).empty() ? "must not be empty" : "";
    };
    return *this;
  }
  /// Declares a check of the whole loaded component under a name that scene files may not
  /// set (a rule about its object, such as a UI control needing its rectangle); a failure
  /// names the file, the object, the component and `name`.
  TypeBuilder& Check(std::string name, std::function<std::string(const T&)> check) {
    FieldInfo f;
    f.name = name;
    f.read = [name](void*, FieldSource& src) { FailNotConfigurable(src, name); };
    f.check = [check = std::move(check)](const void* self) { return check(*static_cast<const T*>(self)); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  /// Declares a method that scheduled calls and on-screen controls may call by name.
  template <auto M>
  TypeBuilder& Method(std::string name) {
    using Thunk = detail::MethodThunk<M>;
    info_.methods.push_back({std::move(name), &Thunk::Call, Thunk::kind});
    return *this;
  }
  /// Inherits the fields and methods of a described base type.
  template <class B>
  TypeBuilder& Base() {
    const TypeInfo& b = TypeInfoOf<B>();
    for (const auto& f : b.fields) {
      FieldInfo derived;
      derived.name = f.name;
      derived.read = [read = f.read](void* self, FieldSource& src) { read(static_cast<B*>(static_cast<T*>(self)), src); };
      if (f.check)
        derived.check = [c = f.check](const void* self) { return c(static_cast<const B*>(static_cast<const T*>(self))); };
      if (f.makeBuffers)
        derived.makeBuffers = [make = f.makeBuffers] { return std::make_unique<detail::BaseBuffers<T, B>>(make()); };
      info_.fields.push_back(std::move(derived));
    }
    for (const auto& m : b.methods) info_.methods.push_back(m);
    return *this;
  }

 private:
  TypeInfo& info_;
};

template <class T>
concept Describable = requires(TypeBuilder<T>& b) { T::Describe(b); };

template <class T>
std::unique_ptr<IComponentPool> MakeComponentPool();  // ComponentPool.h

template <class T>
const TypeInfo& TypeInfoOf() {
  static const TypeInfo info = [] {
    TypeInfo t;
    t.id = NextTypeId();
    if constexpr (requires { T::TypeName; }) t.name = T::TypeName;
    if constexpr (std::is_base_of_v<Component, T> && !std::is_abstract_v<T>) t.makePool = &MakeComponentPool<T>;
    if constexpr (Describable<T>) {
      TypeBuilder<T> b(t);
      T::Describe(b);
    }
    return t;
  }();
  return info;
}

/// Declares a component type's name and type info inside its class body.
#define COMPONENT(Type)                                                   \
 public:                                                                  \
  static constexpr const char* TypeName = #Type;                          \
  const TypeInfo& GetTypeInfo() const override { return TypeInfoOf<Type>(); } \
                                                                          \
 private:
