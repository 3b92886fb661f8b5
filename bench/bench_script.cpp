// The script engine against CPython and Lua on four small programs:
// recursive fib(27), building a 200,000-piece string, quicksort of 200,000
// doubles from one seeded generator, and a 2,000,000-step float loop. Ours
// is timed in-process; /usr/bin/python3 and lua5.4 time their own work and
// print "<program> <result> <seconds>". The results must agree; the
// ratios ours/CPython and ours/Lua are printed per program, then whether
// the goal (no slower than CPython on each program) is met.
// Every side measures processor time (not wall time, which other load on
// the machine inflates) and reports its best run; the three sides take
// turns over several rounds, so a busy spell cannot favour one of them.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine.h"

namespace {

struct Measure {
  double result = 0;
  double seconds = 0;
  bool ok = false;
};

const char* const kPrograms[] = {"fib", "string", "quicksort", "floatloop"};
// Rounds of ours, CPython and Lua in turn; in each round every side runs
// every program kRuns times. The best time over all rounds counts.
constexpr int kRounds = 3;
constexpr int kRuns = 2;

const char* kPascal = R"(
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

function StringBuild: Integer;
var s: string; i: Integer;
begin
  s := '';
  for i := 1 to 200000 do s := s + Chr(65 + i mod 26);
  Result := Length(s) + Ord(s[100000]);
end;

procedure QSort(var a: array of Double; lo, hi: Integer);
var i, j: Integer; p, t: Double;
begin
  i := lo; j := hi; p := a[(lo + hi) div 2];
  repeat
    while a[i] < p do i := i + 1;
    while a[j] > p do j := j - 1;
    if i <= j then
    begin
      t := a[i]; a[i] := a[j]; a[j] := t;
      i := i + 1; j := j - 1;
    end;
  until i > j;
  if lo < j then QSort(a, lo, j);
  if i < hi then QSort(a, i, hi);
end;

function Sort: Double;
var a: array of Double; i, n, x: Integer;
begin
  n := 200000;
  SetLength(a, n);
  x := 12345;
  for i := 0 to n - 1 do
  begin
    x := (x * 1103515245 + 12345) mod 2147483648;
    a[i] := x / 2147483648.0;
  end;
  QSort(a, 0, n - 1);
  Result := a[0] + a[n div 2] * 2 + a[n - 1] * 3;
end;

function FloatLoop: Double;
var i: Integer; x: Double;
begin
  x := 0.0;
  for i := 1 to 2000000 do x := x + i * 0.5 - x * 0.000001;
  Result := x;
end;
)";

const char* kPython = R"(import sys, time
sys.setrecursionlimit(10000)
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)
def string_build():
    s = ''
    for i in range(1, 200001):
        s = s + chr(65 + i % 26)
    return len(s) + ord(s[99999])
def qsort(a, lo, hi):
    i, j = lo, hi
    p = a[(lo + hi) // 2]
    while True:
        while a[i] < p: i += 1
        while a[j] > p: j -= 1
        if i <= j:
            a[i], a[j] = a[j], a[i]
            i += 1; j -= 1
        if i > j: break
    if lo < j: qsort(a, lo, j)
    if i < hi: qsort(a, i, hi)
def sort():
    n = 200000
    a = [0.0] * n
    x = 12345
    for i in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        a[i] = x / 2147483648.0
    qsort(a, 0, n - 1)
    return a[0] + a[n // 2] * 2 + a[n - 1] * 3
def float_loop():
    x = 0.0
    for i in range(1, 2000001):
        x = x + i * 0.5 - x * 0.000001
    return x
runs = int(sys.argv[1])
for name, fn in (('fib', lambda: fib(27)), ('string', string_build), ('quicksort', sort), ('floatloop', float_loop)):
    best = None
    for _ in range(runs):
        t = time.process_time()
        r = fn()
        d = time.process_time() - t
        best = d if best is None or d < best else best
    print(name, repr(float(r)), best)
)";

const char* kLua = R"(local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local function string_build()
  local s = ''
  for i = 1, 200000 do s = s .. string.char(65 + i % 26) end
  return #s + string.byte(s, 100000)
end
local function qsort(a, lo, hi)
  local i, j = lo, hi
  local p = a[(lo + hi) // 2]
  repeat
    while a[i] < p do i = i + 1 end
    while a[j] > p do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1; j = j - 1
    end
  until i > j
  if lo < j then qsort(a, lo, j) end
  if i < hi then qsort(a, i, hi) end
end
local function sort()
  local n = 200000
  local a = {}
  local x = 12345
  for i = 0, n - 1 do
    x = (x * 1103515245 + 12345) % 2147483648
    a[i] = x / 2147483648.0
  end
  qsort(a, 0, n - 1)
  return a[0] + a[n // 2] * 2 + a[n - 1] * 3
end
local function float_loop()
  local x = 0.0
  for i = 1, 2000000 do x = x + i * 0.5 - x * 0.000001 end
  return x
end
local runs = tonumber(arg[1])
local progs = {{'fib', function() return fib(27) end}, {'string', string_build}, {'quicksort', sort}, {'floatloop', float_loop}}
for _, p in ipairs(progs) do
  local best, r
  for _ = 1, runs do
    local t = os.clock()
    r = p[2]()
    local d = os.clock() - t
    if best == nil or d < best then best = d end
  end
  print(p[1], string.format('%.17g', r), best)
end
)";

bool ParseDouble(std::string_view s, double& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Keeps the faster of two measures of one program (results must not change).
void KeepBest(Measure& best, const Measure& m) {
  if (!m.ok) return;
  if (!best.ok || m.seconds < best.seconds) best = m;
}

// Runs an interpreter on a script file (argument: runs per program) and
// reads its "<name> <result> <seconds>" lines into best.
void RunExternal(const std::string& command, const std::string& file, const char* source,
                 std::map<std::string, Measure>& best) {
  {
    std::ofstream f(file);
    f << source;
  }
  std::FILE* p = popen((command + " " + file + " " + std::to_string(kRuns) + " 2>/dev/null").c_str(), "r");
  if (p != nullptr) {
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p) != nullptr) {
      std::string line(buf.data());
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      std::vector<std::string> parts;
      std::size_t start = 0;
      for (std::size_t k = 0; k <= line.size(); ++k) {
        if (k == line.size() || line[k] == ' ' || line[k] == '\t') {
          if (k > start) parts.push_back(line.substr(start, k - start));
          start = k + 1;
        }
      }
      Measure m;
      if (parts.size() == 3 && ParseDouble(parts[1], m.result) && ParseDouble(parts[2], m.seconds)) {
        m.ok = true;
        KeepBest(best[parts[0]], m);
      }
    }
    pclose(p);
  }
  std::remove(file.c_str());
}

// Processor time of this process in seconds.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const std::pair<const char*, const char*> kRoutines[] = {
    {"fib", "Fib"}, {"string", "StringBuild"}, {"quicksort", "Sort"}, {"floatloop", "FloatLoop"}};

std::vector<script::Value> ArgsOf(std::string_view program) {
  std::vector<script::Value> args;
  if (program == "fib") args.emplace_back(std::int64_t{27});
  return args;
}

void RunOurs(script::PascalEngine& engine, std::map<std::string, Measure>& best) {
  for (const auto& [name, routine] : kRoutines) {
    const std::vector<script::Value> args = ArgsOf(name);
    for (int run = 0; run < kRuns; ++run) {
      Measure m;
      const double t0 = CpuSeconds();
      const script::Value r = engine.ExecuteSubroutine(routine, args);
      m.seconds = CpuSeconds() - t0;
      m.result = r.ToDouble();
      m.ok = true;
      KeepBest(best[name], m);
    }
  }
}

bool Agree(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

}  // namespace

int main() {
  script::RegisterPlatformImports();
  script::PascalEngine engine;
  engine.SetSourceCode(kPascal);
  engine.Compile();
  // One untimed pass first, so the timed runs start on a warm machine.
  for (const auto& [name, routine] : kRoutines) engine.ExecuteSubroutine(routine, ArgsOf(name));
  std::map<std::string, Measure> ours, python, lua;
  for (int round = 0; round < kRounds; ++round) {
    RunOurs(engine, ours);
    RunExternal("/usr/bin/python3", "/tmp/bench_script_py.py", kPython, python);
    RunExternal("lua5.4", "/tmp/bench_script_lua.lua", kLua, lua);
  }
  bool allAgree = true;
  std::string slower;
  std::printf("%-10s %10s %10s %10s %12s %10s\n", "program", "ours s", "python s", "lua s", "ours/python", "ours/lua");
  for (const char* name : kPrograms) {
    const Measure o = ours.at(name);
    const auto py = python.find(name);
    const auto lu = lua.find(name);
    const bool havePy = py != python.end();
    const bool haveLua = lu != lua.end();
    if (!havePy || !haveLua) {
      allAgree = false;
      std::printf("%s: no result from %s\n", name, !havePy ? "/usr/bin/python3" : "lua5.4");
    }
    if ((havePy && !Agree(o.result, py->second.result)) || (haveLua && !Agree(o.result, lu->second.result))) {
      allAgree = false;
      std::printf("%s: results differ (ours %.17g)\n", name, o.result);
    }
    std::printf("%-10s %10.4f %10.4f %10.4f %12.3f %10.3f\n", name, o.seconds, havePy ? py->second.seconds : NAN,
                haveLua ? lu->second.seconds : NAN, havePy ? o.seconds / py->second.seconds : NAN,
                haveLua ? o.seconds / lu->second.seconds : NAN);
    if (!havePy || o.seconds > py->second.seconds) slower += slower.empty() ? name : std::string(", ") + name;
  }
  std::printf("results %s\n", allAgree ? "agree" : "differ");
  if (slower.empty()) {
    std::printf("goal: no slower than CPython on each program: met\n");
  } else {
    std::printf("goal: no slower than CPython on each program: not met: %s\n", slower.c_str());
  }
  return allAgree ? 0 : 1;
}
