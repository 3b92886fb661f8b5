// The evaluation scripts cannot include one another, so the routines they
// share are copies: writing the order in all five, the fit in the four
// maximum-likelihood scripts. A change made to one copy only fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SharedTextOf(const std::string& script) {
  std::ifstream in(std::string(STATION_INSTALL_DIR) + "/Scripts/" + script, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The routine's text from its heading to its closing "end;" at the line start;
// empty when the script has no such routine.
std::string SharedRoutineOf(const std::string& text, const std::string& name) {
  for (const char* kind : {"procedure ", "function "}) {
    const std::string heading = "\n" + std::string(kind) + name;
    std::size_t start = text.find(heading + "(");
    if (start == std::string::npos) start = text.find(heading + ";");
    if (start == std::string::npos) start = text.find(heading + ":");
    if (start == std::string::npos) continue;
    const std::size_t end = text.find("\nend;", start + 1);
    if (end == std::string::npos) return {};
    return text.substr(start, end - start);
  }
  return {};
}

struct SharedRoutines {
  std::vector<std::string> scripts;
  std::vector<std::string> routines;
};

TEST(SharedScriptText, CopiedRoutinesAreTheSameInEveryScript) {
  const std::vector<SharedRoutines> groups = {
      {{"Bewertung_Bruceton.psc", "Bewertung_RunDown.psc", "Bewertung_Nygaard.psc", "Bewertung_Langlie.psc",
        "Bewertung_Logit.psc"},
       {"SetFloat", "WriteResult", "ReopenQueries"}},
      {{"Bewertung_RunDown.psc", "Bewertung_Nygaard.psc", "Bewertung_Langlie.psc", "Bewertung_Logit.psc"},
       {"Erfc", "SetProbabilities", "Density", "LogLikelihood", "ScoreAt", "LoadRows", "EvaluateMaxLikelihood"}},
  };
  for (const SharedRoutines& group : groups) {
    const std::string first = SharedTextOf(group.scripts.front());
    ASSERT_FALSE(first.empty()) << group.scripts.front();
    for (const std::string& routine : group.routines) {
      const std::string model = SharedRoutineOf(first, routine);
      ASSERT_FALSE(model.empty()) << routine << " in " << group.scripts.front();
      for (std::size_t i = 1; i < group.scripts.size(); ++i) {
        EXPECT_EQ(SharedRoutineOf(SharedTextOf(group.scripts[i]), routine), model)
            << routine << " differs between " << group.scripts.front() << " and " << group.scripts[i];
      }
    }
  }
}

}  // namespace
