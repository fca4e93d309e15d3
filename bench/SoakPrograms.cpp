/*
 * Keeps the table of programs the soak run can drive. Each entry holds its definition file, the
 * names of its ways of connecting, how the simulated ECU is put on the bus for a variant, how a
 * fresh window is made, how the variant is chosen in that window, and its start and identification
 * buttons. Programs are looked up by name, and the names joined with bars make the usage text.
 */
#include "bench/SoakPrograms.h"

#include "bench/WindowBench.h"
#include "kw71/QuobrixKWP71Main.h"
#include "kwp2000/QuobrixKWP2000ProfMain.h"
#include "sim/KLineBus.h"
#include "sim/Kw71Ecu.h"
#include "sim/Kwp2000Ecu.h"
#include "sim/Kwp2000EngineEcu.h"
#include "tester/RadioGroup.h"

namespace soak {

namespace {

// A variant is an index into an entry's list of names, so each entry's placing and choosing
// functions take every index of that list.
const SoakProgram kPrograms[] = {
    {"kwp2000",
     TQuobrixKWP2000Form::kDefaultDefinitionFile,
     {"fast_init", "five_baud_init"},
     [](sim::KLineBus& bus, int) {
       // The ECU's defaults take a request or a wake-up that a busy machine holds up.
       bus.SetModel(
           std::make_unique<sim::Kwp2000Ecu>(sim::Kwp2000EcuConfig{}, sim::Kwp2000EngineData()));
     },
     [] { return std::make_unique<TQuobrixKWP2000Form>(); },
     [](tester::TesterForm& window, int variant) {
       // The variant index goes to the radio group unchanged, while the kw71 entry below shifts it
       // past the group's first item.
       bench::Find<tester::RadioGroup>(window, "RadioInit2000").SetItemIndex(variant);
     },
     "ButtonStartComm2000",
     "ButtonIDnew"},
    {"kw71",
     TQuobrixKWP71Form::kDefaultDefinitionFile,
     {"kwp71", "kwp81"},
     [](sim::KLineBus& bus, int variant) {
       sim::Kw71EcuConfig config;
       // Variant 1, the second name, sets kwp81; variant 0 sets it false.
       config.kwp81 = variant == 1;
       bus.SetModel(std::make_unique<sim::Kw71Ecu>(config));
     },
     [] { return std::make_unique<TQuobrixKWP71Form>(); },
     [](tester::TesterForm& window, int variant) {
       // "KWP71" or "KWP81 ??" of the sub-types "Auto", "KWP71", "KWP81 ??"
       bench::Find<tester::RadioGroup>(window, "RadioGroupSubType").SetItemIndex(variant + 1);
     },
     "ButtonStartComm2000",
     "ButtonIDnew"},
};

}  // namespace

const SoakProgram* FindProgram(const std::string& name) {
  // A linear search by name; a name not in the table gives null, which main treats as a usage
  // error.
  for (const SoakProgram& program : kPrograms)
    if (name == program.name) return &program;
  return nullptr;
}

std::string ProgramNames() {
  std::string names;
  // A bar goes before every name but the first, so two programs give "kwp2000|kw71".
  for (const SoakProgram& program : kPrograms)
    names += (names.empty() ? "" : "|") + std::string(program.name);
  return names;
}

}  // namespace soak
