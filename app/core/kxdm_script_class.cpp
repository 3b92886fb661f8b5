// The members hand out datasets through kx::HostDataSet, which keeps one
// handle per dataset, so KXDM.Messwerte and the named object Messwerte
// are one object to the script.
#include "app/core/kxdm_script_class.h"

#include <functional>
#include <memory>

#include "kxlib/scripting/ap_db_import.h"
#include "script/library.h"

namespace station {

namespace {

// Makes the data module usable from Pascal scripts. An automatically loaded library defines the
// script class, and HostKxdm wraps a live module as an object of that class; both use the name
// below, which ties the object to its members. HostKxdmAndDataSets then gives a script host the
// object and the working datasets by name. Property and method calls find their module through the
// call's Self, so the library itself holds no module.
constexpr const char* kKxdmClass = "Tkxdm";

class TatKxdmLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "KXDM0"; }
  void Init() override {
    script::ClassDef& cls = DefineClass(kKxdmClass, "TObject");
    using Member = std::function<ds::TDataSet&(Tkxdm&)>;
    // The lambdas spell out their return type because a deduced one would drop the reference; it
    // also brings tables and queries to the common base TDataSet.
    const std::pair<const char*, Member> members[] = {
        {"Auftraege", [](Tkxdm& m) -> ds::TDataSet& { return m.Auftraege; }},
        {"Messwerte", [](Tkxdm& m) -> ds::TDataSet& { return m.Messwerte; }},
        {"ArchivAuftraege", [](Tkxdm& m) -> ds::TDataSet& { return m.ArchivAuftraege; }},
        {"Archivmesswerte", [](Tkxdm& m) -> ds::TDataSet& { return m.Archivmesswerte; }},
        {"Zuendungen", [](Tkxdm& m) -> ds::TDataSet& { return m.Zuendungen; }},
        {"KeineZuendung", [](Tkxdm& m) -> ds::TDataSet& { return m.KeineZuendung; }},
        {"Bewertung", [](Tkxdm& m) -> ds::TDataSet& { return m.Bewertung; }},
        {"Regelstufen", [](Tkxdm& m) -> ds::TDataSet& { return m.Regelstufen; }},
        {"MWSortiert", [](Tkxdm& m) -> ds::TDataSet& { return m.MWSortiert; }},
    };
    for (const auto& [name, member] : members) {
      // The accessor is captured by copy, since the table above is gone once Init returns while
      // the property lives on.
      cls.DefineProperty(name, script::ResultKind::Object, [member](script::CallContext& c) {
        c.SetResult(script::Value(kx::HostDataSet(c.Engine(), member(*c.Self<Tkxdm>()))));
      });
    }
    // The count 2 has to agree with the arguments read: the sample size as an integer, then the
    // level as a float. Tkxdm::T_Test is static, so Self is not needed.
    cls.DefineMethod("T_Test", 2, script::ResultKind::Float, [](script::CallContext& c) {
      c.SetResult(script::Value(Tkxdm::T_Test(c.ArgInt(0), c.ArgFloat(1))));
    });
    cls.DefineMethod("F_Test", 2, script::ResultKind::Float, [](script::CallContext& c) {
      c.SetResult(script::Value(Tkxdm::F_Test(c.ArgInt(0), c.ArgFloat(1))));
    });
    // Unlike the two look-ups this one works on open datasets and runs through kx::DbCall.
    cls.DefineMethod("AnzeigeformateSetzen", 0, script::ResultKind::None,
                     kx::DbCall([](script::CallContext& c) { c.Self<Tkxdm>()->AnzeigeformateSetzen(); }));
  }
};

}  // namespace

void RegisterKxdmScriptClass() {
  // Registers a factory and not an instance, because a library is bound to the engine it is made
  // for.
  script::RegisterScripterLibrary(
      [](script::PascalEngine& engine) -> std::unique_ptr<script::TatScripterLibrary> {
        return std::make_unique<TatKxdmLibrary>(engine);
      },
      "TatKxdmLibrary", script::LibraryLoadMode::Automatic);
}

script::ObjectRef HostKxdm(script::PascalEngine& engine, Tkxdm& module) {
  // The engine is given the address of the module, not a copy, so the module has to outlive the
  // scripts that use it.
  return engine.HostObject<Tkxdm>(&module, kKxdmClass);
}

void HostKxdmAndDataSets(kx::KXLIB_ScriptHost& host, Tkxdm& module) {
  // The two archive tables get no name of their own here; a script reaches them as members of
  // KXDM.
  host.AddObject("KXDM", HostKxdm(host.PascalScripter(), module));
  host.AddDataSet("Messwerte", module.Messwerte);
  host.AddDataSet("Auftraege", module.Auftraege);
  host.AddDataSet("Zuendungen", module.Zuendungen);
  host.AddDataSet("KeineZuendung", module.KeineZuendung);
  host.AddDataSet("Bewertung", module.Bewertung);
  host.AddDataSet("Regelstufen", module.Regelstufen);
  host.AddDataSet("MWSortiert", module.MWSortiert);
}

}  // namespace station
