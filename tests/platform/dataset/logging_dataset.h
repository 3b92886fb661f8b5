// Test helpers: a TMemDataSet that logs every hook call and dataset event
// into one list, and a builder for small datasets with rows.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/mem_dataset.h"

namespace dstest {

// A value other than gmCurrent and gmNext prints as "gmPrior", so a new mode needs its own branch
// here.
inline const char* ModeName(ds::TGetMode m) {
  return m == ds::gmCurrent ? "gmCurrent" : m == ds::gmNext ? "gmNext" : "gmPrior";
}
// Whatever is not grOK, grBOF or grEOF prints as "grError".
inline const char* ResultName(ds::TGetResult r) {
  return r == ds::grOK ? "grOK" : r == ds::grBOF ? "grBOF" : r == ds::grEOF ? "grEOF" : "grError";
}

class LoggingDataSet : public ds::TMemDataSet {
 public:
  std::vector<std::string> log;
  bool logging = true;

  LoggingDataSet() {
    // Builds the handler for one event. It keeps the bare pointer name, which stays valid because
    // the calls below pass string literals, and this, so the entry goes into this object's log.
    auto ev = [this](const char* name) {
      return [this, name](ds::TDataSet&) { Add(name); };
    };
    BeforeOpen = ev("BeforeOpen");
    AfterOpen = ev("AfterOpen");
    BeforeClose = ev("BeforeClose");
    AfterClose = ev("AfterClose");
    BeforeInsert = ev("BeforeInsert");
    AfterInsert = ev("AfterInsert");
    BeforeEdit = ev("BeforeEdit");
    AfterEdit = ev("AfterEdit");
    BeforePost = ev("BeforePost");
    AfterPost = ev("AfterPost");
    BeforeCancel = ev("BeforeCancel");
    AfterCancel = ev("AfterCancel");
    BeforeDelete = ev("BeforeDelete");
    AfterDelete = ev("AfterDelete");
    BeforeScroll = ev("BeforeScroll");
    AfterScroll = ev("AfterScroll");
    OnNewRecord = ev("OnNewRecord");
    BeforeRefresh = ev("BeforeRefresh");
    AfterRefresh = ev("AfterRefresh");
  }
  // Closes while log and the overrides below still exist. In the base destructor log would be
  // gone, and virtual calls would no longer reach this class. The catch keeps an error from
  // leaving the destructor, which would end the program.
  ~LoggingDataSet() override {
    logging = false;
    try {
      Close();
    } catch (...) {
    }
  }
  void Add(std::string s) {
    if (logging) log.push_back(std::move(s));
  }
  // Hands over the entries so far and leaves log empty, so the next call returns just what was
  // logged in between.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  using ds::TDataSet::CalcBuffer;

 protected:
  // Logs after the base call because the result is part of the entry, as in
  // "GetRecord(gmNext)=grEOF". If the base throws, there is no entry.
  ds::TGetResult GetRecord(ds::TRecordBuffer b, ds::TGetMode m, bool c) override {
    ds::TGetResult r = TMemDataSet::GetRecord(b, m, c);
    Add(std::string("GetRecord(") + ModeName(m) + ")=" + ResultName(r));
    return r;
  }
  // Logs before the base call, so the entry precedes those of hooks the base runs in turn and
  // stands even if the base throws.
  void InternalOpen() override {
    Add("InternalOpen");
    TMemDataSet::InternalOpen();
  }
  void InternalClose() override {
    Add("InternalClose");
    TMemDataSet::InternalClose();
  }
  void InternalFirst() override {
    Add("InternalFirst");
    TMemDataSet::InternalFirst();
  }
  void InternalLast() override {
    Add("InternalLast");
    TMemDataSet::InternalLast();
  }
  void InternalSetToRecord(ds::TRecordBuffer b) override {
    Add("InternalSetToRecord");
    TMemDataSet::InternalSetToRecord(b);
  }
  void InternalGotoBookmark(const std::uint8_t* d) override {
    Add("InternalGotoBookmark");
    TMemDataSet::InternalGotoBookmark(d);
  }
  void InternalInitRecord(ds::TRecordBuffer b) override {
    Add("InternalInitRecord");
    TMemDataSet::InternalInitRecord(b);
  }
  // These four log without calling the TMemDataSet version, unlike the other overrides.
  void InternalInsert() override { Add("InternalInsert"); }
  void InternalEdit() override { Add("InternalEdit"); }
  void InternalCancel() override { Add("InternalCancel"); }
  void InternalRefresh() override { Add("InternalRefresh"); }
  void InternalPost() override {
    Add("InternalPost");
    TMemDataSet::InternalPost();
  }
  void InternalDelete() override {
    Add("InternalDelete");
    TMemDataSet::InternalDelete();
  }
  void InternalAddRecord(ds::TRecordBuffer b, bool append) override {
    Add(append ? "InternalAddRecord(append)" : "InternalAddRecord(insert)");
    TMemDataSet::InternalAddRecord(b, append);
  }
};

// A dataset with fields ID (Integer) and NAME (String 20) and `rows` records 1..rows.
template <class DS = ds::TMemDataSet>
void FillIdName(DS& d, int rows) {
  // The fields are defined before Open(). With a logging dataset, the filling itself lands in the
  // log; Take() clears it before the part under test.
  d.FieldDefs().Add("ID", ds::ftInteger);
  d.FieldDefs().Add("NAME", ds::ftString, 20);
  d.Open();
  for (int i = 1; i <= rows; ++i)
    d.AppendRecord({rtl::Variant(i), rtl::Variant("n" + std::to_string(i))});
  // Appending leaves the cursor at the end; tests start on row 1. With rows = 3 the records are
  // 1/"n1" to 3/"n3".
  d.First();
}

}  // namespace dstest
