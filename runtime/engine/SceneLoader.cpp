/*
 * Turns JSON scene and template text into objects under construction, then commits or discards
 * them as a group. Values are read through JsonSource into typed fields, while references are
 * queued and resolved once the objects they may name exist. LoadContext carries what the steps
 * share: created objects, pending references and the path used in errors. A nested template gets
 * its own context and hands its objects up to the enclosing one. On an exception the objects built
 * so far go to DiscardLoaded; success ends in CommitLoaded, except for a template's trial copy,
 * which is discarded either way.
 */
#include "runtime/engine/SceneLoader.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "runtime/engine/TemplateImpl.h"
#include "runtime/engine/WorldImpl.h"

using nlohmann::json;


namespace {

// One load's or copy's context. Its lists are the world's kept ones for this nesting level.
struct LoadContext {
  LoadContext(World& world, WorldImpl& w, std::string_view file)
      : world(world), w(w), file(file), lists(Take(w)), created(lists.created), objectPath(lists.objectPath) {
    created.clear();
    // Only the count is reset. The old entries stay in refs so that AddRef can reuse the storage
    // of their strings.
    lists.refCount = 0;
    objectPath.clear();
  }
  // Gives the level back, so contexts must end in the reverse order of their creation, as they do
  // as locals.
  ~LoadContext() { --w.loadDepth; }
  // A copy would lower loadDepth a second time when destroyed.
  LoadContext(const LoadContext&) = delete;
  LoadContext& operator=(const LoadContext&) = delete;

  World& world;
  WorldImpl& w;
  std::string_view file;  // outlives the load: a template's name or the caller's
  // Declared before created and objectPath, which are bound to its members during construction.
  LoadLists& lists;
  std::vector<GameObject*>& created;
  std::string& objectPath;
  std::string_view componentName;  // a registered type's name

  // Each prefix appears only when its part is known, for example "level.json: object 'Car/Wheel':
  // component 'Hinge': field 'limits[1]': expected a number, found a string".
  [[noreturn]] void Fail(const std::string& field, std::string_view message) const {
    std::string where = objectPath.empty() ? "" : fmt::format("object '{}': ", objectPath);
    if (!componentName.empty()) where += fmt::format("component '{}': ", componentName);
    if (!field.empty()) where += fmt::format("field '{}': ", field);
    throw SceneLoadError(fmt::format("{}: {}{}", file, where, message));
  }
  /// A new pending reference, its error location written into storage kept from earlier loads.
  PendingRef& AddRef(const class JsonSource& field);

 private:
  // Picks the lists by depth: the outermost load uses index 0, a template nested in it index 1. A
  // new entry is made only when this depth is reached for the first time.
  static LoadLists& Take(WorldImpl& w) {
    if (w.loadDepth == w.loadLists.size()) w.loadLists.emplace_back();
    return w.loadLists[w.loadDepth++];
  }
};

// Walks up to the topmost parent, putting each name in front, so Wheel below Car gives
// "Car/Wheel".
std::string ObjectPath(const GameObject& go) {
  std::string path = go.name;
  for (const Transform* t = go.transform().Parent(); t; t = t->Parent()) path = t->gameObject().name + "/" + path;
  return path;
}

const char* TypeName(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

// Reads one JSON value as whatever type the field asks for. An element or record field points to
// its parent source, which lives on the caller's stack, so a source must not be kept after the
// read.
class JsonSource final : public FieldSource {
 public:
  /// A value at a top-level key of an object (the key lives in the parsed file).
  JsonSource(const json& v, LoadContext& ctx, std::string_view key) : v_(v), ctx_(ctx), path_(key) {}
  /// A value at a path spelt out by the caller.
  JsonSource(const json& v, LoadContext& ctx, std::string&& path)
      : v_(v), ctx_(ctx), ownPath_(std::move(path)), path_(ownPath_) {}
  /// An element or a record field below `parent`: its path is only spelt out for an error or
  /// a reference, so spawning from a template formats no names.
  JsonSource(const json& v, const JsonSource& parent, size_t index)
      : v_(v), ctx_(parent.ctx_), parent_(&parent), index_(index) {}
  JsonSource(const json& v, const JsonSource& parent, std::string_view key)
      : v_(v), ctx_(parent.ctx_), parent_(&parent), key_(key) {}

  // A value written with a fraction is refused even when it is whole: 3.0 is parsed as a float and
  // fails as "a number".
  int ReadInt() override {
    if (v_.is_number_integer()) {
      auto n = v_.get<long long>();
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) Fail("integer out of range");
      return static_cast<int>(n);
    }
    if (v_.is_number_unsigned()) Fail("integer out of range");
    Fail(fmt::format("expected an integer, found {}", TypeName(v_)));
  }
  // Integers are accepted too, so a file may write 1 for 1.0.
  float ReadFloat() override {
    if (!v_.is_number()) Fail(fmt::format("expected a number, found {}", TypeName(v_)));
    return v_.get<float>();
  }
  bool ReadBool() override {
    if (!v_.is_boolean()) Fail(fmt::format("expected true or false, found {}", TypeName(v_)));
    return v_.get<bool>();
  }
  using FieldSource::ReadString;
  void ReadString(std::string& out) override { out.assign(Text()); }
  // A name gives its position in the list: with names {"Box", "Sphere"}, "Sphere" reads as 1.
  // Matching is exact. An integer is returned as it stands, without comparing it to the number of
  // names.
  int ReadEnum(const std::vector<std::string_view>& names) override {
    if (v_.is_number_integer()) return ReadInt();
    if (v_.is_string() && !names.empty()) {
      const std::string& s = v_.get_ref<const std::string&>();
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == s) return static_cast<int>(i);
      Fail(fmt::format("'{}' is not one of the allowed names", s));
    }
    Fail(fmt::format("expected an enumeration value, found {}", TypeName(v_)));
  }
  size_t ArraySize() override {
    if (!v_.is_array()) Fail(fmt::format("expected an array, found {}", TypeName(v_)));
    return v_.size();
  }
  void WithElement(size_t i, const std::function<void(FieldSource&)>& fn) override {
    // The element's source exists only while fn runs; at() throws when i is past the end.
    JsonSource e(v_.at(i), *this, i);
    fn(e);
  }
  // Only the keys present in the file are read, so other members of the record keep the values
  // they had.
  void ReadRecord(void* record, const TypeInfo& info) override {
    if (!v_.is_object()) Fail(fmt::format("expected an object, found {}", TypeName(v_)));
    for (auto it = v_.begin(); it != v_.end(); ++it) {
      const FieldInfo* f = info.FindField(it.key());
      JsonSource s(it.value(), *this, std::string_view(it.key()));
      // Goes through the child's path, so the error names the unknown key and not just the record
      // holding it.
      if (!f) ctx_.Fail(s.Path(), fmt::format("unknown field of {}", info.name));
      f->read(record, s);
    }
  }
  // Null empties the reference at once. Otherwise only the slot's address is queued, and
  // ResolveRefs writes to it later, so the slot must not move before then.
  void ReadObjectRef(Ref<GameObject>& out) override {
    if (v_.is_null()) return out.Reset();
    std::string_view target = TargetName();
    PendingRef& r = ctx_.AddRef(*this);
    r.target = target;
    r.objectSlot = &out;
  }
  void ReadTransformRef(Ref<Transform>& out) override {
    if (v_.is_null()) return out.Reset();
    std::string_view target = TargetName();
    PendingRef& r = ctx_.AddRef(*this);
    r.target = target;
    r.transformSlot = &out;
  }
  // Null leaves the field untouched, as there is no slot here to reset. A plain string names just
  // the object, and Assign then offers that object's components in turn until one is accepted.
  void ReadComponentRef(const std::function<bool(Component*)>& assign, const TypeInfo& type) override {
    if (v_.is_null()) return;
    std::string_view object, component;
    if (v_.is_string()) {
      object = v_.get_ref<const std::string&>();
    } else if (v_.is_object()) {
      for (auto it = v_.begin(); it != v_.end(); ++it) {
        if (it.key() != "object" && it.key() != "component") Fail(fmt::format("unknown key '{}' in a reference", it.key()));
      }
      auto o = v_.find("object");
      if (o == v_.end() || !o->is_string()) Fail("a component reference needs \"object\"");
      object = o->get_ref<const std::string&>();
      if (auto c = v_.find("component"); c != v_.end()) {
        if (!c->is_string()) Fail("\"component\" must be a type name");
        component = c->get_ref<const std::string&>();
      }
    } else {
      Fail(fmt::format("expected an object name or {{\"object\", \"component\"}}, found {}", TypeName(v_)));
    }
    PendingRef& r = ctx_.AddRef(*this);
    r.target = object;
    r.component = component;
    // Serves the error message only: the type asked for in the file, or else the field's own type.
    // Matching uses r.component, which stays empty when the file gave none.
    r.componentType = component.empty() ? std::string_view(type.name) : component;
    r.assign = assign;
  }
  const Template* ReadTemplate() override {
    if (v_.is_null()) return nullptr;
    const std::string& name = Text();
    try {
      return &ctx_.world.GetTemplate(name);
    } catch (const SceneLoadError& e) {
      // Wraps the inner error, so the message shows both the field that asked for the template and
      // what went wrong inside it.
      Fail(fmt::format("template '{}' could not be loaded: {}", name, e.what()));
    }
  }
  Asset* ReadAsset(std::string_view kind) override {
    if (v_.is_null()) return nullptr;
    const std::string& name = Text();  // no copy: spawning reads many
    Asset* a = ctx_.world.FindAsset(kind, name);
    if (!a) Fail(fmt::format("unknown {} asset '{}'", kind, name));
    return a;
  }
  [[noreturn]] void Fail(std::string_view message) override { ctx_.Fail(Path(), message); }

  /// "field", "field[2]", "field.sub" as the file names it.
  std::string Path() const {
    std::string p;
    AppendPath(p);
    return p;
  }
  // Recurses to the top source first, so the parts come out in order: "points", then "[2]", then
  // ".x" make "points[2].x".
  void AppendPath(std::string& out) const {
    if (!parent_) {
      out += path_;
      return;
    }
    parent_->AppendPath(out);
    // A null data pointer marks an array element. A record key has a non-null pointer even when it
    // is an empty string, so the two cannot be confused.
    if (key_.data() != nullptr) {
      out += '.';
      out += key_;
    } else {
      fmt::format_to(std::back_inserter(out), "[{}]", index_);
    }
  }

 private:
  /// The text value, as the parsed file holds it.
  const std::string& Text() {
    if (!v_.is_string()) Fail(fmt::format("expected a string, found {}", TypeName(v_)));
    return v_.get_ref<const std::string&>();
  }
  /// The object a reference names (a string in the parsed file).
  std::string_view TargetName() { return Text(); }

  // Refers into the parsed document, which must outlive this source and also the queued
  // references, whose targets are views of its strings.
  const json& v_;
  LoadContext& ctx_;
  // Must stay ahead of path_, which may be initialised as a view of it.
  std::string ownPath_;
  std::string_view path_;
  const JsonSource* parent_ = nullptr;
  size_t index_ = 0;
  std::string_view key_;
};

// Returns a cleared entry for the caller to fill. It has to be filled before the next AddRef,
// which may grow the vector and move the entries.
PendingRef& LoadContext::AddRef(const JsonSource& field) {
  std::vector<PendingRef>& refs = lists.refs;
  if (lists.refCount == refs.size()) refs.emplace_back();
  PendingRef& r = refs[lists.refCount++];
  // The location is written now because the source chain, the object path and the component name
  // have moved on by the time ResolveRefs could report it.
  r.where.clear();
  r.where += "object '";
  r.where += objectPath;
  r.where += '\'';
  if (!componentName.empty()) {
    r.where += ": component '";
    r.where += componentName;
    r.where += '\'';
  }
  r.where += ": field '";
  field.AppendPath(r.where);
  r.where += '\'';
  // A reused entry still holds an earlier load's values. Assign chooses by the first non-null
  // slot, so a leftover objectSlot would send this reference to an old address.
  r.target = {};
  r.componentType = {};
  r.component = {};
  r.objectSlot = nullptr;
  r.transformSlot = nullptr;
  r.assign = nullptr;
  return r;
}

// Parse errors become SceneLoadError, so callers such as ReadTemplate can catch a single type.
json ParseJson(std::string_view text, const std::string& fileName) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    throw SceneLoadError(fmt::format("{}: not valid JSON: {}", fileName, e.what()));
  }
}

// Opens path but names displayName in the error, so the message shows the file as the caller wrote
// it. An empty file gives empty text, which ParseJson then rejects.
std::string ReadFileText(const std::string& path, const std::string& displayName) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SceneLoadError(fmt::format("{}: cannot be opened", displayName));
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// True when ObjectPath(go) == path, without building the path.
bool HasPath(const GameObject& go, std::string_view path) {
  // Matches names from the object upwards. For "Car/Wheel", Wheel matches the last five characters
  // and the one before is '/', so six are cut and "Car" is left to equal the topmost parent's
  // name. A partial path therefore fails.
  const Transform* t = &go.transform();
  while (t) {
    const std::string& name = t->gameObject().name;
    if (!t->Parent()) return path == name;
    if (path.size() <= name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0 ||
        path[path.size() - name.size() - 1] != '/')
      return false;
    path.remove_suffix(name.size() + 1);
    t = t->Parent();
  }
  return false;
}

GameObject* FindInCreated(const std::vector<GameObject*>& created, std::string_view target) {
  // With a slash the target must be the full path from the topmost parent. Without one, any
  // created object of that name fits, however deep, and the earliest created wins.
  bool isPath = target.find('/') != std::string::npos;
  for (GameObject* g : created)
    if (isPath ? HasPath(*g, target) : g->name == target) return g;
  return nullptr;
}

// Returns false only for a component reference that no component of g satisfies. With a type name
// given, that name must match before assign is tried; without one, the first component that assign
// accepts is taken.
bool Assign(const PendingRef& r, GameObject* g) {
  if (r.objectSlot) {
    *r.objectSlot = Ref<GameObject>(g);
    return true;
  }
  if (r.transformSlot) {
    *r.transformSlot = Ref<Transform>(&g->transform());
    return true;
  }
  for (Component* c : g->Components())
    if ((r.component.empty() || c->GetTypeInfo().name == r.component) && r.assign(c)) return true;
  return false;
}

void ResolveRefs(LoadContext& ctx) {
  for (size_t i = 0; i < ctx.lists.refCount; ++i) {
    const PendingRef& r = ctx.lists.refs[i];
    GameObject* g = FindInCreated(ctx.created, r.target);
    // Live objects come second, so a name used both in the file and in the world means the file's
    // own object.
    if (!g) g = ctx.world.Find(r.target);
    if (!g) throw SceneLoadError(fmt::format("{}: {}: no object named '{}'", ctx.file, r.where, r.target));
    if (!Assign(r, g))
      throw SceneLoadError(
          fmt::format("{}: {}: object '{}' has no {} component", ctx.file, r.where, r.target, r.componentType));
  }
  // Reached only when every reference was resolved. After a throw the count stays, and the next
  // context at this level resets it.
  ctx.lists.refCount = 0;
}

// The fields' declared checks (required lists and the like), on every component the file
// created, once its references are resolved.
void CheckLoaded(LoadContext& ctx) {
  for (GameObject* g : ctx.created)
    for (Component* c : g->Components()) {
      const TypeInfo& info = c->GetTypeInfo();
      for (const FieldInfo& f : info.fields) {
        if (!f.check) continue;
        // Fields are read through the same Component*-as-self pointer.
        std::string problem = f.check(static_cast<const void*>(c));
        if (problem.empty()) continue;
        // The path is built only for a failure. Overwriting the shared one is harmless because
        // Fail throws straight away.
        ctx.objectPath = ObjectPath(*g);
        ctx.componentName = info.name;
        ctx.Fail(f.name, problem);
      }
    }
}

}  // namespace

// Builds one object (and its children) in the loading state: no hook runs until commit.
static GameObject* BuildObject(SceneLoader& loader, const json& def, Transform* parent, LoadContext& ctx);

static void ApplyObjectKeys(SceneLoader& loader, const json& def, GameObject* go, LoadContext& ctx) {
  // nlohmann's json keeps object keys sorted rather than in file order, so "children" are built
  // before "components", and both before "position". Nothing here may rely on the order in the
  // file.
  for (auto it = def.begin(); it != def.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    JsonSource src(v, ctx, std::string_view(key));
    if (key == "name" || key == "template") {
      // Already used by BuildObject before this call.
      continue;
    } else if (key == "tag") {
      src.ReadString(go->tag);
    } else if (key == "layer") {
      int layer = src.ReadInt();
      if (layer < 0 || layer > 31) src.Fail("a layer is from 0 to 31");
      go->SetLayer(layer);
    } else if (key == "active") {
      go->SetActive(src.ReadBool());
    } else if (key == "persistent") {
      if (src.ReadBool()) ctx.world.DontDestroyOnLoad(go);
    } else if (key == "position") {
      Vec3 p;
      FieldCodec<Vec3>::Read(src, p);
      go->transform().SetLocalPosition(p);
    } else if (key == "rotation") {
      Vec3 e;
      FieldCodec<Vec3>::Read(src, e);
      go->transform().SetLocalRotation(Quat::Euler(e));
    } else if (key == "scale") {
      Vec3 s;
      FieldCodec<Vec3>::Read(src, s);
      go->transform().SetLocalScale(s);
    } else if (key == "components") {
      if (!v.is_array()) src.Fail("expected an array of components");
      for (size_t i = 0; i < v.size(); ++i) {
        const json& cdef = v[i];
        // A lambda, so the text is formatted only when an error needs it.
        const auto where = [i] { return fmt::format("components[{}]", i); };
        auto typeKey = cdef.is_object() ? cdef.find("type") : cdef.end();
        if (!cdef.is_object() || typeKey == cdef.end() || !typeKey->is_string())
          ctx.Fail(where(), "a component needs a \"type\" name");
        const std::string& type = typeKey->get_ref<const std::string&>();
        const TypeInfo* info = ctx.world.FindComponentType(type);
        if (!info) ctx.Fail(where(), fmt::format("unknown component type '{}'", type));
        // Nothing here looks for a component already on the object, so an object made from a
        // template lists its own additions and does not edit the template's components.
        Component* c = go->AddComponentOfType(*info);
        IComponentPool& pool = ctx.w.PoolFor(*info);
        // Lets errors and queued references name the component; cleared after its last field so
        // that later keys are not blamed on it.
        ctx.componentName = info->name;
        for (auto f = cdef.begin(); f != cdef.end(); ++f) {
          if (f.key() == "type") continue;
          JsonSource fs(f.value(), ctx, std::string_view(f.key()));
          if (f.key() == "enabled") {
            c->SetEnabled(fs.ReadBool());
            continue;
          }
          const FieldInfo* field = info->FindField(f.key());
          if (!field) fs.Fail("unknown field");
          // The field's index comes from subtracting pointers within info->fields: the third field
          // gives 2.
          pool.LendBuffer(static_cast<size_t>(field - info->fields.data()), c);
          field->read(c, fs);
        }
        ctx.componentName = {};
      }
    } else if (key == "children") {
      if (!v.is_array()) src.Fail("expected an array of objects");
      for (const json& child : v) BuildObject(loader, child, &go->transform(), ctx);  // each puts the path back
    } else {
      src.Fail("unknown key of an object");
    }
  }
}

class SceneLoaderAccess {
 public:
  // An unchecked cast: it relies on t being a TemplateImpl, the kind GetTemplate creates.
  static const json& Root(const Template& t) { return static_cast<const TemplateImpl&>(t).Root(); }
};

// Makes the object either from a template's root, by recursion, or as a new one, and then applies
// def's own keys. Those keys therefore override what the template set.
static GameObject* BuildObject(SceneLoader& loader, const json& def, Transform* parent, LoadContext& ctx) {
  if (!def.is_object()) ctx.Fail("", "an object must be a JSON object");
  std::string_view name;
  if (auto n = def.find("name"); n != def.end()) {
    if (!n->is_string()) ctx.Fail("name", "expected a string");
    name = n->get_ref<const std::string&>();
  }
  // The path grows and shrinks in place, keeping its storage.
  const size_t parentPathLength = ctx.objectPath.size();
  if (parentPathLength > 0) ctx.objectPath += '/';
  ctx.objectPath += name;

  GameObject* go = nullptr;
  if (auto tkey = def.find("template"); tkey != def.end()) {
    if (!tkey->is_string()) ctx.Fail("template", "expected a template file name");
    const std::string& tname = tkey->get_ref<const std::string&>();
    const Template* t = nullptr;
    try {
      t = &ctx.world.GetTemplate(tname);
    } catch (const SceneLoadError& e) {
      ctx.Fail("template", e.what());
    }
    // The template's own references resolve within its copy; its errors name its file.
    LoadContext sub(ctx.world, ctx.w, t->Name());
    try {
      // The sub context starts with an empty path and its own reference list, so the pending
      // references of ctx are not resolved here, before their targets exist.
      go = BuildObject(loader, SceneLoaderAccess::Root(*t), parent, sub);
      ResolveRefs(sub);
    } catch (...) {
      // Objects already built pass to the outer context even on failure, so that whoever catches
      // the error discards them with the rest.
      ctx.created.insert(ctx.created.end(), sub.created.begin(), sub.created.end());
      throw;
    }
    ctx.created.insert(ctx.created.end(), sub.created.begin(), sub.created.end());
    // Done after ResolveRefs(sub), so references inside the template still find its root under the
    // template's name. Without a name in def, the template's name stays.
    if (!name.empty()) go->name.assign(name);
  } else {
    go = ctx.w.NewObject(name, true);
    // Recorded before any key is read, so that a failure in one still finds the object to discard.
    ctx.created.push_back(go);
    // False keeps the local placement, so the position, rotation and scale read next are relative
    // to the parent.
    if (parent) go->transform().SetParent(parent, false);
  }
  ApplyObjectKeys(loader, def, go, ctx);
  // Cuts this object's part off again: with parent "Car" the saved length is 3, and "Car/Wheel"
  // becomes "Car" for the next sibling.
  ctx.objectPath.resize(parentPathLength);
  return go;
}

std::string SceneLoader::ResolvePath(const std::string& path) const {
  std::filesystem::path p(path);
  if (p.is_absolute()) return path;
  return (std::filesystem::path(world_.AssetsFolder()) / p).string();
}

// Keeps the objects whose parent this load did not create, including one placed under a live
// parent. The search is quadratic in the number of objects, but only failures and trial copies use
// it.
static std::vector<GameObject*> Roots(const std::vector<GameObject*>& created) {
  std::vector<GameObject*> roots;
  for (GameObject* g : created)
    if (!g->transform().Parent() ||
        std::find(created.begin(), created.end(), &g->transform().Parent()->gameObject()) == created.end())
      roots.push_back(g);
  return roots;
}

static void LoadAssets(const json& section, LoadContext& ctx, WorldImpl& w) {
  if (!section.is_object()) ctx.Fail("assets", "expected an object of asset kinds");
  for (auto k = section.begin(); k != section.end(); ++k) {
    auto kind = w.assetKinds.find(k.key());
    if (kind == w.assetKinds.end()) ctx.Fail("assets." + k.key(), "unknown asset kind");
    if (!k.value().is_array()) ctx.Fail("assets." + k.key(), "expected an array of assets");
    for (size_t i = 0; i < k.value().size(); ++i) {
      const json& def = k.value()[i];
      std::string where = fmt::format("assets.{}[{}]", k.key(), i);
      if (!def.is_object() || !def.contains("name") || !def["name"].is_string()) ctx.Fail(where, "an asset needs a name");
      auto asset = kind->second.make();
      asset->name = def["name"].get<std::string>();
      // Fields are read through an untyped pointer, so the base pointer is first converted by the
      // kind's own cast.
      void* self = kind->second.cast(asset.get());
      for (auto f = def.begin(); f != def.end(); ++f) {
        if (f.key() == "name") continue;
        const FieldInfo* field = kind->second.info->FindField(f.key());
        // The joined text is a temporary, so this picks the constructor that keeps the path
        // itself, such as "assets.Sound[1].volume".
        JsonSource fs(f.value(), ctx, where + "." + f.key());
        if (!field) fs.Fail("unknown field");
        field->read(self, fs);
      }
      // The kind's own checks (bounds across fields); the error names the asset.
      for (const FieldInfo& f : kind->second.info->fields)
        if (f.check)
          if (std::string problem = f.check(self); !problem.empty())
            throw SceneLoadError(fmt::format("{}: {} '{}': {}", ctx.file, k.key(), asset->name, problem));
      // Comes last, so an asset with a bad field or a failed check is not added.
      ctx.world.AddAsset(k.key(), std::move(asset));
    }
  }
}

std::vector<GameObject*> SceneLoader::LoadText(std::string_view text, const std::string& fileName) {
  json doc = ParseJson(text, fileName);
  WorldImpl& w = world_.Impl();
  LoadContext ctx(world_, w, fileName);
  if (!doc.is_object()) ctx.Fail("", "a scene file must be a JSON object");
  // Checked before anything is created, so a misspelt section fails without work to undo.
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "objects" && it.key() != "assets") ctx.Fail(it.key(), "unknown key of a scene file");
  std::vector<GameObject*> roots;
  try {
    // Assets go first because object fields look them up by name at once, unlike object
    // references, which wait.
    if (doc.contains("assets")) LoadAssets(doc["assets"], ctx, w);
    if (doc.contains("objects")) {
      const json& objs = doc["objects"];
      if (!objs.is_array()) ctx.Fail("objects", "expected an array of objects");
      for (const json& def : objs) {
        roots.push_back(BuildObject(*this, def, nullptr, ctx));
        ctx.objectPath.clear();
      }
    }
    // Runs after the whole list is built, so an object may refer to one further down the file. The
    // checks follow because they may look at resolved references.
    ResolveRefs(ctx);
    CheckLoaded(ctx);
  } catch (...) {
    w.DiscardLoaded(Roots(ctx.created));
    throw;
  }
  w.CommitLoaded(roots);
  return roots;
}

std::vector<GameObject*> SceneLoader::LoadFile(const std::string& path) {
  return LoadText(ReadFileText(ResolvePath(path), path), path);
}

const Template& SceneLoader::GetTemplate(const std::string& name) {
  WorldImpl& w = world_.Impl();
  if (auto it = w.templates.find(name); it != w.templates.end()) return *it->second;
  // Catches loops through other files too: while a.json loads b.json, a request for a.json finds
  // it in this list instead of recursing without end.
  if (std::find(w.templatesLoading.begin(), w.templatesLoading.end(), name) != w.templatesLoading.end())
    throw SceneLoadError(fmt::format("{}: the template contains itself", name));
  w.templatesLoading.push_back(name);
  struct Pop {
    WorldImpl& w;
    // Runs on every way out, so a failed load does not leave the name behind to look like a loop
    // next time.
    ~Pop() { w.templatesLoading.pop_back(); }
  } pop{w};
  auto t = std::make_unique<TemplateImpl>(name, ParseJson(ReadFileText(ResolvePath(name), name), name));
  // A trial copy checks every component, field and reference now rather than at first spawn.
  LoadContext ctx(world_, w, t->Name());
  try {
    BuildObject(*this, t->Root(), nullptr, ctx);
    ResolveRefs(ctx);
    CheckLoaded(ctx);
  } catch (...) {
    w.DiscardLoaded(Roots(ctx.created));
    throw;
  }
  w.DiscardLoaded(Roots(ctx.created));
  // Stored only after the trial copy passed, so a failing template is read afresh on the next
  // request. The trial may itself have cached nested templates.
  auto& slot = w.templates[name];
  slot = std::move(t);
  return *slot;
}

GameObject* SceneLoader::Instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent) {
  WorldImpl& w = world_.Impl();
  LoadContext ctx(world_, w, t.Name());
  GameObject* go = nullptr;
  try {
    go = BuildObject(*this, SceneLoaderAccess::Root(t), parent, ctx);
    ResolveRefs(ctx);
  } catch (...) {
    w.DiscardLoaded(Roots(ctx.created));
    throw;
  }
  // Under a parent, position and rotation are ignored and the template's local placement stands.
  // Without one they replace the template's values but leave its scale. This precedes the commit,
  // so hooks already see the final placement.
  if (!parent) go->transform().SetPositionAndRotation(position, rotation);
  w.CommitLoaded({&go, 1});
  return go;
}

void FailNotConfigurable(FieldSource& src, const std::string& name) {
  src.Fail(fmt::format("'{}' is a check of the loaded object, not a field a file sets", name));
  throw SceneLoadError(name);  // Fail does not return; this keeps the compiler sure of it.
}
