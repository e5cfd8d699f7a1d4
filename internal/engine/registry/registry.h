// The op registry: the catalogue of ops named domain.verb, the vocabulary
// the domain builders write their ops in, and the readers their build
// functions share.
//
// The registry is filled once, on first use, by the builders in their fixed
// order. Plug-ins add and remove ops later, so every reader takes the table
// as one immutable snapshot; a change publishes a whole new table.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/engine/registry/opdef.h"
#include "internal/errs/error.h"

namespace tulvo::registry {

// ---- Construction vocabulary ----

Param MakeParam(std::string name, std::string type, std::string doc);
Param EnumParam(std::string name, std::string doc, std::vector<std::string> words);

// Copies whose Dest is path + "." + their name.
std::vector<Param> prefix(std::string_view path, const std::vector<Param>& params);
// Copies marked Kept.
std::vector<Param> kept(std::vector<Param> params);

// An edit op: permission "draft", undo, reads "timeline". An empty params
// list leaves Params absent.
OpDef edit(std::string name, std::string summary, std::string engine, std::vector<Param> params);
// A service-run op.
OpDef call(std::string name, std::string summary, std::string permission,
           std::vector<Param> params);

// Shared params; an op takes a copy and changes its copy.
extern const Param pClip;
extern const Param pClips;
extern const Param pSrc;
extern const Param pTrack;
extern const Param pAt;
extern const Param pLen;
extern const Param pLinked;
extern const Param pIn;
extern const Param pOn;
extern const Param pPath;
extern const Param pKeys;
extern const Param pColor;
extern const Param pMarkerColor;

// The domain table, in its fixed order.
const std::vector<Domain>& Domains();
// Position of the domain in Domains(); 0 for one not there.
std::size_t domainOrder(std::string_view domain);

// "^[a-z]+\.[a-z][a-z0-9_]*$": a plug-in op's name.
const RE2& opNameRe();
// "^#[0-9a-fA-F]{6}$": a colour.
const RE2& hexRe();

// Argument names that only say what an op works on.
inline constexpr std::string_view addressFields[] = {"op",    "reason", "clip",
                                                     "clips", "track",  "tracks"};
inline constexpr std::size_t mostOpsNamedPerDomain = 3;

// ---- The registry ----

using OpRef = std::shared_ptr<const OpDef>;

// One published state of the registry; never changed once published.
struct Catalogue {
  std::vector<OpRef> list;  // registration order
  std::map<std::string, OpRef, std::less<>> index;
  std::vector<OpRef> sorted;  // as All gives it
};

// Registers built-in ops into a table being built: fills what the builder
// left unset (domain, interchange, keywords, keyframable) and appends. A
// name already there stops start-up (throws "op registered twice: " name).
// (register is a keyword.)
void registerOps(Catalogue& into, std::vector<OpDef> ops);
// The sorted order of All over a registration-ordered list.
std::vector<OpRef> sortOps(const std::vector<OpRef>& list);

// The live table; start-up runs on the first call.
std::shared_ptr<const Catalogue> current();

// Registers one plug-in op while the backend runs.
errs::Status Register(OpDef op);
// Removes every op of the plug-in tag; an empty tag removes nothing.
void Unregister(std::string_view tag);
// Takes out every op of the tags and registers the ops as one change, so a
// reader sees the plug-in ops of one load or of the next, never a mix. Each
// op's outcome, in order, as Register gives it.
std::vector<errs::Status> Replace(const std::vector<std::string>& tags, std::vector<OpDef> ops);
// The op of that name, or null.
OpRef ByName(std::string_view name);
// Every op, sorted by domain order then name; a new list.
std::vector<OpRef> All();

// The catalogue record {"domains": [...], "ops": [...]} as compact JSON.
std::string CatalogueJSON();

// ---- Argument readers for build functions ----

// The clip named by the text argument "clip", or "no clip %s".
errs::Result<const engine::Clip*> clipOf(const engine::Timeline& t, const Args& args);
Args without(const Args& args, const std::vector<std::string>& keys);
// Any JSON number as a double (whole or not), else 0.
double numOf(const nlohmann::json& v);
// The text, else "".
std::string str(const nlohmann::json& v);
// The argument as a key list.
errs::Result<std::vector<engine::Key>> keysOf(const nlohmann::json& v);

// The argument value of a name, or null when absent.
const nlohmann::json& arg(const Args& args, std::string_view name);

}  // namespace tulvo::registry
