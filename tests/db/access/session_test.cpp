// Sessions: the native errors, automatic names, the default session, the
// session lock, temporary databases, and the two find-or-create registries.
#include "db/access/session.h"

#include <memory>
#include <limits>
#include <thread>

#include "db/access/access_fixture.h"
#include "db/access/database.h"
#include "db/access/database_manager.h"
#include "db/access/engine_routines.h"
#include "db/access/registries.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/station_assert.h"

namespace db::testing {
namespace {

using Session = AccessTest;

// A named component standing for a form or data module.
std::unique_ptr<ds::TComponent> Form(const std::string& name) {
  auto form = std::make_unique<ds::TComponent>();
  form->SetName(name);
  return form;
}

TEST_F(Session, NativeErrorsCarryPrefixTextAndCode) {
  // The form is declared before the sessions built on it, so it is destroyed after them. Here
  // unique_ptrs own the sessions and the form is only passed to their constructors, which is
  // enough for it to be counted as their form.
  auto form = Form("Form1");
  auto first = std::make_unique<TUlvoSession>(form.get());
  first->SetName("First");
  TUlvoSession active(nullptr);
  active.SetName("Act");
  active.SetSessionName("Active1");
  active.SetActive(true);
  TUlvoSession unnamed(nullptr);
  unnamed.SetName("NoName");

  struct Case {
    const char* what;
    std::function<void()> action;
    std::string text;
  };
  // The order matters, because the cases share two sessions. The refused rename must leave
  // "Active1" in place, or "active1" would no longer be a duplicate two rows later; that row also
  // shows that names clash regardless of case. The refused duplicate must in turn leave the last
  // session without a name, so that starting it raises 1076. The session list is no component, so
  // its message has no name in front.
  const Case cases[] = {
      {"unknown session", [] { AccessState().SessionList->GetSession("Nirgends"); },
       "Invalid session name 'Nirgends' - Native error: 01072"},
      {"rename an active session", [&] { active.SetSessionName("Other"); },
       "Act: Cannot perform this operation on an active session - Native error: 01073"},
      {"auto name on an active session", [&] { active.SetAutoSessionName(true); },
       "Act: Cannot perform this operation on an active session - Native error: 01073"},
      {"duplicate name", [&] { unnamed.SetSessionName("active1"); },
       "NoName: Duplicate session name 'active1' - Native error: 01075"},
      {"start without a name", [&] { unnamed.SetActive(true); },
       "NoName: Session name missing - Native error: 01076"},
  };
  for (const Case& c : cases) EXPECT_EQ(Raised(c.action), c.text) << c.what;

  // 1078: automatic names with two sessions on one form; 1074 and 1079 once one has it.
  auto second = std::make_unique<TUlvoSession>(form.get());
  second->SetName("Second");
  EXPECT_EQ(Raised([&] { first->SetAutoSessionName(true); }),
            "First: Cannot enable AutoSessionName property with more than one session on a form or data-module"
            " - Native error: 01078");
  // With two sessions on the form the next call would raise 1078 again. Destroying the second one
  // takes it off the form, and the same call then succeeds.
  second.reset();
  first->SetAutoSessionName(true);
  EXPECT_EQ(first->SessionName(), "First_1");
  EXPECT_EQ(Raised([&] { first->SetSessionName("Manual"); }),
            "First: Cannot modify SessionName while AutoSessionName is enabled - Native error: 01074");
  // The constructor itself raises, before the new session could be given a component name, so this
  // text has no prefix. It names the session that blocks the form instead.
  EXPECT_EQ(Raised([&] { TUlvoSession third(form.get()); }),
            "Cannot add a session to the form or data-module while session 'First_1' has AutoSessionName enabled"
            " - Native error: 01079");
  try {
    AccessState().SessionList->GetSession("x");
  } catch (const UTblException& e) {
    // The text pads the code to five digits, but the value is the plain number. Written as 01072
    // it would be an octal literal, which is 570.
    EXPECT_EQ(e.NativeError(), 1072);
  }
}

// An automatic name is the component name, an underscore and a number. The number is taken from
// the sessions that have the automatic name switched on, whatever their component is called, and
// the finished name must still be unique among all sessions.
TEST_F(Session, AutomaticNamesTakeTheLowestFreeNumber) {
  std::vector<std::unique_ptr<ds::TComponent>> forms;
  std::vector<TUlvoSession*> sessions;
  // Each session gets a form of its own, since automatic names are refused when a form holds more
  // than one session.
  for (int i = 0; i < 4; ++i) {
    forms.push_back(Form("Form" + std::to_string(i)));
    // The form takes ownership and hands back a reference to the base type, hence the cast below.
    // The raw pointers stay valid while the vector grows, because only the unique_ptrs move, not
    // the forms or their sessions.
    auto& s = forms.back()->Adopt(std::make_unique<TUlvoSession>(forms.back().get()));
    s.SetName("Sess");
    sessions.push_back(static_cast<TUlvoSession*>(&s));
  }
  for (int i = 0; i < 3; ++i) sessions[i]->SetAutoSessionName(true);
  EXPECT_EQ(sessions[0]->SessionName(), "Sess_1");
  EXPECT_EQ(sessions[1]->SessionName(), "Sess_2");
  EXPECT_EQ(sessions[2]->SessionName(), "Sess_3");
  // Switching off gives the number 2 back but keeps the name "Sess_2". The fourth session, also
  // called "Sess", therefore picks 2 as the lowest free number and runs into the name that is
  // still in use.
  sessions[1]->SetAutoSessionName(false);
  EXPECT_EQ(sessions[1]->SessionName(), "Sess_2") << "the name stays";
  EXPECT_EQ(Raised([&] { sessions[3]->SetAutoSessionName(true); }),
            "Sess: Duplicate session name 'Sess_2' - Native error: 01075");
  // The failed switch is undone completely: the flag is off and the name is empty again, so the
  // second attempt starts from a clean state.
  EXPECT_FALSE(sessions[3]->AutoSessionName());
  EXPECT_EQ(sessions[3]->SessionName(), "");
  sessions[3]->SetName("Extra");
  sessions[3]->SetAutoSessionName(true);
  // The number is 2 and not 1, although no other session is called "Extra": 1 and 3 are in use by
  // the "Sess" sessions, so numbers are not counted per component name.
  EXPECT_EQ(sessions[3]->SessionName(), "Extra_2");
  // Renaming the component renames the session.
  sessions[3]->SetName("Other");
  EXPECT_EQ(sessions[3]->SessionName(), "Other_2");
}

TEST_F(Session, AutomaticNameReachesTheDatabasesOfTheForm) {
  auto form = Form("Form1");
  auto& session = static_cast<TUlvoSession&>(form->Adopt(std::make_unique<TUlvoSession>(form.get())));
  session.SetName("S");
  auto& database = static_cast<TUlvoDatabase&>(form->Adopt(std::make_unique<TUlvoDatabase>(form.get())));
  // The database is already on the form at this point and has had no session name set. Switching
  // the automatic name on passes "S_1" to it, and with the name it finds the session.
  session.SetAutoSessionName(true);
  EXPECT_EQ(database.SessionName(), "S_1");
  EXPECT_EQ(database.Session(), &session);
}

// The empty name and any spelling of "Default" lead to the same object. FindSession answers an
// unknown name with nullptr, where GetSession raises error 1072.
TEST_F(Session, EmptyNameFindsTheDefaultSession) {
  TUlvoSessionList& list = *AccessState().SessionList;
  TUlvoSession* def = GetDefaultSession();
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(def->IsDefault());
  EXPECT_EQ(def->SessionName(), "Default");
  // Fetching the default session does not start it; code that needs it running must start it or
  // take its lock.
  EXPECT_FALSE(def->Active()) << "starts on first use";
  EXPECT_EQ(list.FindSession(""), def);
  EXPECT_EQ(&list.GetSession(""), def);
  EXPECT_EQ(list.FindSession("dEfAuLt"), def);
  EXPECT_EQ(list.FindSession("none"), nullptr);
}

TEST_F(Session, OtherSessionStartsTheDefaultOneAndOwnsItsHandle) {
  TUlvoSession other(nullptr);
  other.SetSessionName("Two");
  // Only the second session is started here. The default one starts along with it and initialises
  // the engine, yet the current handle is the default session's, both now and after the second
  // session has stopped.
  other.SetActive(true);
  TUlvoSession* def = GetDefaultSession();
  EXPECT_TRUE(def->Active());
  EXPECT_TRUE(AccessState().EngineInitialised);
  EXPECT_NE(other.GetHandle(), def->GetHandle());
  EXPECT_EQ(AccessState().CurrentSessionHandle, def->GetHandle());
  other.SetActive(false);
  EXPECT_EQ(AccessState().CurrentSessionHandle, def->GetHandle());
  // Stopping the default session is what shuts the engine down; stopping the other one above left
  // the default handle current.
  def->SetActive(false);
  EXPECT_FALSE(AccessState().EngineInitialised);
}

TEST_F(Session, FailedLockLeavesTheSessionLockFree) {
  TUlvoSession unnamed(nullptr);
  // Taking the lock also starts the session, and a session without a name cannot start. The call
  // therefore raises after the point where the lock could have been left held.
  EXPECT_NE(Raised([&] { unnamed.LockSession(); }), "");
  bool taken = false;
  // The try has to come from another thread. The lock may be taken again by the thread that holds
  // it, as the nested locks below show, so a try from here would succeed even if it had leaked.
  // The join before the check makes the plain bool fit to read.
  std::thread other([&] {
    taken = AccessState().SessionLock.try_lock();
    if (taken) AccessState().SessionLock.unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
  // Nested locks of a started session are released level by level.
  TUlvoSession* def = GetDefaultSession();
  {
    TSessionLock outer(*def);
    TSessionLock inner(*def);
    EXPECT_TRUE(def->Active());
  }
  // The flag is still true from the first try, but the thread overwrites it either way, so the
  // result is fresh.
  std::thread again([&] {
    taken = AccessState().SessionLock.try_lock();
    if (taken) AccessState().SessionLock.unlock();
  });
  again.join();
  EXPECT_TRUE(taken);
}

TEST_F(Session, SessionLockHeldCountsNestingPerThread) {
  TUlvoSession unnamed(nullptr);
  EXPECT_NE(Raised([&] { unnamed.LockSession(); }), "");
  EXPECT_FALSE(SessionLockHeld());  // the failed lock left no count behind
  TUlvoSession* def = GetDefaultSession();
  {
    // The depth on this thread goes from 1 to 2 and back to 1 when the inner lock ends, so the
    // lock still counts as held until the outer one is gone as well.
    TSessionLock outer(*def);
    {
      TSessionLock inner(*def);
      EXPECT_TRUE(SessionLockHeld());
    }
    EXPECT_TRUE(SessionLockHeld());
    // Starts as true, so that false can only have come from the other thread, which holds nothing
    // while this one still has the lock.
    bool elsewhere = true;
    std::thread other([&] { elsewhere = SessionLockHeld(); });
    other.join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(SessionLockHeld());
  // Starting a session holds the lock too.
  TUlvoSession started(nullptr);
  started.SetSessionName("Started");
  bool inStartup = false;
  // The handler runs inside SetActive. The flag starts as false, so the check below fails both
  // when the handler is not called and when it is called without the lock.
  started.OnStartup = [&](rtl::TObject*) { inStartup = SessionLockHeld(); };
  started.SetActive(true);
  EXPECT_TRUE(inStartup);
  EXPECT_FALSE(SessionLockHeld());
}

using SessionDeathTest = Session;

TEST_F(SessionDeathTest, DatasetInternalsAbortWithoutTheSessionLock) {
  if (!rtl::kStationAssertsActive) GTEST_SKIP() << "STATION_ASSERT is off in this build";
  // In this style the child process runs the test binary again up to the death statement instead
  // of continuing from a fork, which matters in a program that uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TUlvoDataset ds;
  // The parentheses are escaped twice, once for the string literal and once for the regular
  // expression, where they would otherwise form a group.
  EXPECT_DEATH(ds.AllocKeyBuffers(), "assertion failed: SessionLockHeld\\(\\)");
}

TEST_F(Session, OpenDatabaseMakesTemporaryDatabases) {
  TUlvoSession& def = *GetDefaultSession();
  def.SetKeepConnections(false);
  struct Case {
    std::string name, file;
    bool inMemory;
  };
  // The four ways to ask for a database without declaring one: the in-memory name in two
  // spellings, an empty name with a container file, and a folder path as the name.
  const Case cases[] = {{"memory", "", true}, {"MeMoRy", "", true}, {"", Path("t.udb"), false},
                        {Dir().string(), "", false}};
  for (const Case& c : cases) {
    const std::int32_t before = def.DatabaseCount();
    TUlvoDatabase& database = def.OpenDatabase(c.name, c.file);
    EXPECT_TRUE(database.Temporary()) << c.name;
    EXPECT_TRUE(database.Connected()) << c.name;
    EXPECT_EQ(database.InMemory(), c.inMemory) << c.name;
    EXPECT_EQ(database.RefCount(), 1);
    // Opening the same name and file again returns the same object and adds a reference, 1 to 2,
    // without adding a database. That is why it takes two CloseDatabase calls to bring the count
    // back.
    EXPECT_EQ(&def.OpenDatabase(c.name, c.file), &database) << "found again";
    EXPECT_EQ(def.DatabaseCount(), before + 1);
    def.CloseDatabase(database);
    EXPECT_EQ(def.DatabaseCount(), before + 1) << "still referenced";
    // This gives up the last reference and frees the database, so the reference variable must not
    // be used afterwards.
    def.CloseDatabase(database);
    EXPECT_EQ(def.DatabaseCount(), before) << "freed with its last reference";
  }
  EXPECT_TRUE(AccessState().DatabaseManagerList.empty());
}

TEST_F(Session, FailedOpenDatabaseFreesOnlyWhatItMade) {
  TUlvoSession& def = *GetDefaultSession();
  EXPECT_EQ(Raised([&] { def.OpenDatabase(Path("missing"), ""); }),
            "TUlvoDatabase.Open - Directory \"" + Path("missing") + "\" doesn't exist.");
  // The temporary database made for the failed call is gone again.
  EXPECT_EQ(def.DatabaseCount(), 0);
  TUlvoDatabase own(nullptr);
  // This database belongs to the test but is registered with the default session, so OpenDatabase
  // finds it by name instead of making one. Opening it fails because the folder is missing, and
  // the cleanup must not free an object it did not make.
  own.SetDatabaseName(Path("gone"));
  EXPECT_NE(Raised([&] { def.OpenDatabase(Path("gone"), ""); }), "");
  EXPECT_EQ(def.DatabaseCount(), 1) << "the caller's database stays";
}

TEST_F(Session, StoppingASessionClosesItsDatabases) {
  TUlvoSession& def = *GetDefaultSession();
  TUlvoDatabase named(nullptr);
  named.SetDatabaseName("Work");
  named.SetDatabaseFileName(Path("w.udb"));
  named.Open();
  TUlvoDatabase& temp = def.OpenDatabase("memory", "");
  (void)temp;
  EXPECT_EQ(def.DatabaseCount(), 2);
  // Stopping treats the two databases differently: the declared one is only disconnected and stays
  // registered, the temporary one is destroyed. The count goes from 2 to 1, and the reference to
  // the temporary one is dangling from here on.
  def.SetActive(false);
  EXPECT_FALSE(named.Connected());
  EXPECT_EQ(def.DatabaseCount(), 1) << "the temporary one is freed";
  EXPECT_TRUE(AccessState().DatabaseManagerList.empty());
}

TEST_F(Session, EngineEndClosesDatabasesAndReleasesContainers) {
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName("Work");
  database.SetDatabaseFileName(Path("w.udb"));
  database.Open();
  GetDefaultSession()->OpenDatabase("memory", "");
  // The declared database outlives the engine: it is disconnected and left without a session. The
  // default session goes too, so pointers to it must be fetched again after the restart.
  dnDoneEngine();
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Session(), nullptr);
  EXPECT_EQ(db::State().PFSManager, nullptr);
  EXPECT_TRUE(AccessState().DatabaseManagerList.empty());
  dnInitEngine();
  EXPECT_FALSE(GetDefaultSession()->Active()) << "a fresh default session";
  // The surviving database is not attached to the new default session by the restart alone.
  EXPECT_EQ(GetDefaultSession()->DatabaseCount(), 0);
  EXPECT_NE(db::State().PFSManager, nullptr);
}

TEST_F(Session, DatabaseOfAGoneSessionMovesToTheDefaultOne) {
  auto other = std::make_unique<TUlvoSession>(nullptr);
  other->SetSessionName("Two");
  TUlvoDatabase database(nullptr);
  database.SetSessionName("Two");
  database.SetDatabaseName(Dir().string());
  database.Open();
  EXPECT_EQ(database.Session(), other.get());
  // Destroying the session first disconnects its open database, then empties the database's
  // session name. As the empty name stands for the default session, that is where the database now
  // belongs.
  other.reset();
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.SessionName(), "");
  EXPECT_EQ(database.Session(), GetDefaultSession());
}

TEST_F(Session, SplitFieldNames) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  // Semicolon and comma both separate, blanks around a name are dropped, and a run of separators
  // counts as one, so "A; B,,C" gives three names. A separator at the very start still yields an
  // empty first name, while one at the end yields nothing.
  const Case cases[] = {
      {"A; B,,C", {"A", "B", "C"}},
      {";Name", {"", "Name"}},
      {"Single", {"Single"}},
      {"", {}},
      {" a , b ;", {"a", "b"}},
      {"x;;;;y", {"x", "y"}},
  };
  for (const Case& c : cases) {
    // The list starts with an entry to show that names are appended, and that the return value
    // counts only the new ones: "Single" returns 1 although the list then holds 2.
    std::vector<std::string> list{"kept"};
    EXPECT_EQ(SplitFieldNames(c.text, list), static_cast<std::int32_t>(c.names.size())) << c.text;
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(list, expected) << c.text;
  }
}

TEST_F(Session, IsPathName) {
  // A slash, a backslash or a drive colon makes a path, and so does the empty text. A byte above
  // 127 in a plain name does not.
  const std::pair<const char*, bool> cases[] = {
      {"", true},         {"C:", true},       {"data\\x", true}, {"/data/x", true},
      {"a/b", true},      {"Work", false},    {"MEMORY", false}, {"\xE4" "nderung", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(IsPathName(text), expected) << text;
}

TEST_F(Session, IsStreamGraphic) {
  // The length is given because the header contains zero bytes; without it the string would end
  // after the first byte.
  const std::string header("\x01\x00\x00\x01\x00\x00\x00\x00", 8);
  const std::pair<std::string, bool> cases[] = {
      {header + "BM", true},
      {header + "BMxxxx", true},
      {header.substr(0, 7) + "BM", false},  // 9 bytes
      {"", false},
      {std::string("\x01\x00\x00\x02\x00\x00\x00\x00", 8) + "BM", false},
      {header + "bm", false},
      {std::string("\x00\x00\x00\x01\x00\x00\x00\x00", 8) + "BM", false},
  };
  for (const auto& [bytes, expected] : cases) {
    ds::TStringStream stream(bytes);
    // The stream is moved off its start so that the test fails if the check reads from the current
    // position instead of from the beginning.
    stream.Seek(3, ds::soBeginning);
    EXPECT_EQ(IsStreamGraphic(stream), expected) << bytes.size();
    EXPECT_EQ(stream.Seek(0, ds::soCurrent), 0) << "left at the start";
  }
}

TEST_F(Session, DateTimeToFieldData) {
  struct Case {
    double value;
    std::int32_t date;  // day number
    std::int32_t time;  // milliseconds
    double stamp;       // DateTime storage
  };
  // The day number is the value's whole part, rounded down, plus 693594, and the rest of the day
  // becomes milliseconds. For -1.25 the test expects day 693593 and 0.25 of a day, 21600000 ms,
  // rather than the negative fraction. The stamp is days times 86400000 plus the milliseconds;
  // such whole numbers are exact in a double, so they can be compared with ==.
  const Case cases[] = {
      {0.0, 693594, 0, 693594.0 * 86400000.0},
      {1.5, 693595, 43200000, 693595.0 * 86400000.0 + 43200000.0},
      {-1.25, 693593, 21600000, 693593.0 * 86400000.0 + 21600000.0},  // 1899-12-29 06:00
      {-693593.0, 1, 0, 86400000.0},                                   // 0001-01-01
      {0.5 / 86400000.0, 693594, 1, 693594.0 * 86400000.0 + 1.0},      // half a millisecond rounds up
  };
  for (const Case& c : cases) {
    std::int32_t date = 0, time = 0;
    double stamp = 0;
    DateTimeToFieldData(9, &date, c.value);
    DateTimeToFieldData(10, &time, c.value);
    DateTimeToFieldData(11, &stamp, c.value);
    EXPECT_EQ(date, c.date) << c.value;
    EXPECT_EQ(time, c.time) << c.value;
    EXPECT_EQ(stamp, c.stamp) << c.value;
  }
  std::int32_t out = 0;
  // The first value would be day 0, one below the lowest valid day 1. The second is the day after
  // 9999-12-31, which is 2958465. NaN has to be refused explicitly in some way, since comparisons
  // with it are false.
  for (double bad : {-693594.0, 2958466.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(Raised([&] { DateTimeToFieldData(9, &out, bad); }), rtl::msg::SDateEncodeError) << bad;
}

TEST_F(Session, FieldTypeClasses) {
  // The range runs past the accepted types on both sides, so a bound that is off by one shows up,
  // as do negative values.
  for (std::int32_t type = -1; type <= 30; ++type) {
    EXPECT_EQ(IsBLOBFieldType(type), type >= 15 && type <= 18) << type;
    EXPECT_EQ(IsIndexableFieldType(type), (type >= 1 && type <= 11) || type == 24 || type == 25) << type;
  }
}

TEST_F(Session, IndexAndFieldDefinitionLookUps) {
  ds::TIndexDefs defs(nullptr);
  defs.Add("a", "Nr;Name", {}).DescFields = "Name";
  auto& b = defs.Add("b", "Nr;Name", {});
  b.CaseInsFields = "name";
  // Both definitions cover the same fields, so only the descending and case-insensitive lists tell
  // them apart. The search with both lists empty finds neither, because an index with such options
  // is no match for a plain request.
  EXPECT_EQ(FindIndexDefByFields(defs, "nr;name", "NAME", ""), 0);
  EXPECT_EQ(FindIndexDefByFields(defs, "NR;NAME", "", "Name"), 1);
  EXPECT_EQ(FindIndexDefByFields(defs, "Nr;Name", "", ""), -1);
  // Field lists are compared name by name: separator, blanks and case do not matter.
  ds::TIndexDefs lists(nullptr);
  lists.Add("nrName", "Nr;Name", {});
  lists.Add("ciName", "Name", {}).CaseInsFields = "Name";
  lists.Add("descNrName", "Nr;Name", {}).DescFields = "Nr;Name";
  lists.Add("name", "Name", {});
  // The expected value is the position in the list above, or -1. Field order and the number of
  // names count: "Name;Nr" and "Nr" both fail. Plain "name" skips position 1, which is
  // case-insensitive, and finds 3.
  const struct {
    const char* fields;
    const char* desc;
    const char* caseIns;
    std::int32_t found;
  } cases[] = {
      {"Nr;Name", "", "", 0},          {"Nr,Name", "", "", 0},
      {"Nr; Name", "", "", 0},         {" nr , NAME ", "", "", 0},
      {"Nr;;Name", "", "", 0},         {"Name;Nr", "", "", -1},
      {"Nr", "", "", -1},              {"Nr;Name;Txt", "", "", -1},
      {"Nr;Nam", "", "", -1},          {"name", "", "", 3},
      {"Name", "", "name ", 1},        {"NR , name", "nr, Name", "", 2},
      {"Nr;Name", "Name;Nr", "", -1},  {"Nr;Name", "Nr", "", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindIndexDefByFields(lists, c.fields, c.desc, c.caseIns), c.found)
        << "'" << c.fields << "' desc '" << c.desc << "' caseIns '" << c.caseIns << "'";
  ds::TFieldDefs fields(nullptr);
  fields.Add("Auftragsnr", ds::ftInteger);
  EXPECT_TRUE(FieldDefExists(fields, "AUFTRAGSNR"));
  EXPECT_FALSE(FieldDefExists(fields, "Auftrag"));
}

TEST_F(Session, TdnListOwnsZeroFilledBlocks) {
  TdnList list;
  std::byte* block = list.Add(16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], std::byte{0});
  list.Add(4);
  // Removes the 16-byte block and leaves the 4-byte one, so index 5 below is out of range and
  // raises. The pointer to the removed block must not be used any more.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_NE(Raised([&] { list.Delete(5); }), "");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

// --- Registries ---

// A connected database on a file, folder or alias; the manager it got.
TUlvoDatabaseManager* Connect(TUlvoDatabase& database, const std::string& name, const std::string& file) {
  database.SetDatabaseName(name);
  database.SetDatabaseFileName(file);
  database.Open();
  return database.Handle();
}

TEST_F(Session, DatabaseManagerKeys) {
  // The file has to exist, because a spelling that differs in case is matched against what is on
  // disk.
  MakeContainer(Path("x.udb"));
  std::filesystem::create_directory(Dir() / "sub");
  TUlvoDatabase a(nullptr), b(nullptr), c(nullptr), d(nullptr);
  // One file in two spellings (relative parts, backslashes, case of a single match).
  EXPECT_EQ(Connect(a, "A", Path("x.udb")), Connect(b, "B", Path("sub/..\\X.UDB")));
  EXPECT_EQ(AccessState().DatabaseManagerList.size(), 1u);
  // A folder spelt two ways.
  EXPECT_EQ(Connect(c, Path("sub"), ""), Connect(d, Path("sub/"), ""));
  EXPECT_EQ(AccessState().DatabaseManagerList.size(), 2u);
}

TEST_F(Session, FilesDifferingInCaseGetTheirOwnManagerAndContainer) {
  MakeContainer(Path("a.udb"));
  MakeContainer(Path("A.UDB"));
  TUlvoDatabase lower(nullptr), upper(nullptr);
  // With both spellings on disk each name finds its exact file, so case is not ignored here. This
  // needs a file system that tells the two names apart.
  TUlvoDatabaseManager* m1 = Connect(lower, "L", Path("a.udb"));
  TUlvoDatabaseManager* m2 = Connect(upper, "U", Path("A.UDB"));
  ASSERT_NE(m1, m2);
  TFileRef f = m1->OpenFile("T.dat", 0, TOpenFileFlags{.Create = true});
  m1->CloseFile(*f);
  EXPECT_TRUE(m1->FileExists("T.dat", 0));
  EXPECT_FALSE(m2->FileExists("T.dat", 0)) << "the other file's container";
}

TEST_F(Session, EmptyKeysNeverShareAManager) {
  TUlvoDatabase first(nullptr), second(nullptr);
  // Neither database has a name or a file, so their keys are equal and empty. Sharing on that
  // basis would join unrelated databases, hence a manager for each.
  first.SetTemporary(true);
  second.SetTemporary(true);
  EXPECT_NE(&dnGetDatabaseManager(first), &dnGetDatabaseManager(second));
  EXPECT_EQ(AccessState().DatabaseManagerList.size(), 2u);
}

TEST_F(Session, MemoryKeyIgnoresCase) {
  TUlvoSession two(nullptr);
  two.SetSessionName("Two");
  TUlvoDatabase mem1(nullptr), mem2(nullptr);
  // The two databases belong to different sessions and still get one manager, so in-memory data is
  // shared across sessions.
  mem2.SetSessionName("Two");
  mem1.SetInMemory(true);
  mem2.SetInMemory(true);
  EXPECT_EQ(Connect(mem1, "MEMORY", ""), Connect(mem2, "memory", ""));
  EXPECT_EQ(mem1.Handle()->StoreMode(), fsmMemory);
}

TEST_F(Session, DataManagersByTableAndDatabase) {
  std::filesystem::create_directory(Dir() / "one");
  std::filesystem::create_directory(Dir() / "two");
  TUlvoDatabase one(nullptr), two(nullptr);
  TUlvoDatabaseManager* m1 = Connect(one, Path("one"), "");
  TUlvoDatabaseManager* m2 = Connect(two, Path("two"), "");
  auto t = dnGetDataManager("Messwerte", m1);
  EXPECT_EQ(dnGetDataManager("MESSWERTE", m1), t);
  auto other = dnGetDataManager("Messwerte", m2);
  EXPECT_NE(other, t);
  EXPECT_NE(dnGetDataManager("Auftrag", m1), t);
  EXPECT_EQ(&t->DatabaseManager(), m1);
  EXPECT_EQ(Raised([] { dnGetDataManager("T", nullptr); }), "dnGetDataManager - nil pointer to DatabaseManager.");
  // The registry does not keep data managers alive. The "Auftrag" one went with its temporary
  // pointer, and it is empty once these two are released.
  t.reset();
  other.reset();
  EXPECT_TRUE(db::State().DataManagers.empty());
}

TEST_F(Session, FindDatabaseInList) {
  // Only the folders are created. "DATA\sub" can thus be matched to them on disk, while the
  // container file does not exist and must be spelt exactly.
  std::filesystem::create_directories(Dir() / "data" / "Sub");
  TUlvoDatabase alias(nullptr), file(nullptr), folder(nullptr), nested(nullptr), temp(nullptr);
  alias.SetDatabaseName("Work");
  file.SetDatabaseName("Archiv");
  file.SetDatabaseFileName(Path("KTVArchiv.UDB"));
  folder.SetDatabaseName(Path("data"));
  nested.SetDatabaseName(Path("data/Sub"));
  temp.SetDatabaseName("Temp");
  temp.SetTemporary(true);
  const std::vector<TUlvoDatabase*> list{&temp, &alias, &file, &folder, &nested};
  const std::pair<std::string, TUlvoDatabase*> cases[] = {
      {"", nullptr},
      {"WORK", &alias},
      {"Temp", nullptr},  // temporary databases are skipped
      {Path("KTVArchiv.UDB"), &file},
      {Path("sub/../KTVArchiv.UDB"), &file},
      {Path("ktvarchiv.udb"), nullptr},  // another file while none exists
      {Path("data/"), &folder},
      {Path("DATA\\sub"), &nested},  // every part found ignoring case
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(FindDatabaseInList(key, list), expected) << key;
}

TEST_F(Session, TablePasswordPromptGoesThroughTheHook) {
  TUlvoDatabase database(nullptr);
  TUlvoDatabaseManager* manager = Connect(database, Dir().string(), "");
  auto table = dnGetDataManager("Geheim", manager);
  EXPECT_FALSE(ShowTablePasswordDialog(*table, "Geheim")) << "headless: no password";
  std::string asked;
  std::optional<std::string> answer;
  // The answer is captured by reference, so assigning it later changes the reply without
  // installing the hook again. An empty optional means the prompt was cancelled.
  AccessState().Hooks.TablePassword = [&](const std::string& name) {
    asked = name;
    return answer;
  };
  EXPECT_FALSE(ShowTablePasswordDialog(*table, "Geheim")) << "cancelled";
  EXPECT_EQ(asked, "Geheim");
  answer = std::string(300, 'p');
  EXPECT_TRUE(ShowTablePasswordDialog(*table, "Geheim"));
  // The 300 characters entered are cut to 255 and accepted, not refused.
  EXPECT_EQ(table->password, std::string(255, 'p'));
}

}  // namespace
}  // namespace db::testing
