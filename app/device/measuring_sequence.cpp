// The automatic measuring dialog's phases over the device and the dialog.
#include "app/device/measuring_sequence.h"

#include <optional>
#include <string>
#include <string_view>

#include "kxlib/base/ui_hooks.h"
#include "kxlib/log/kxlib_logging.h"
#include "rtl/date_format.h"
#include "rtl/datetime.h"
#include "rtl/float_format.h"
#include "rtl/station_assert.h"

namespace station::device {

namespace {

// Runs one shot's measuring cycle as event handlers that share permission flags, the button states
// in display_ and busy_. The flags messungFrei_, zuendungFrei_ and nachherFrei_ outlast an
// operation; PollTick turns them into enabled buttons once the device has answered, and the action
// handlers start only from an enabled button. Device calls, yes/no prompts and the delay can let
// other handlers in before they return, so closing_ is tested again after them. Numbers go to
// result_ and their texts to display_, which Show announces to the dialog.
constexpr std::string_view kStimulusFormat = "0.###;-0.###";
constexpr std::string_view kOhmFormat = ",0.000;-,0.000";
// Split after \xDF because a hex escape swallows every hex digit that follows, and the "e" of
// "erhalb" is one.
const std::string kAusserhalbToleranz = "Z\xFCnderwiderstand au\xDF" "erhalb der Toleranz";
const std::string kVerwerfenFrage = "Der Pr\xFC" "fling wurde bereits beaufschlagt.\r\nMessung trotzdem verwerfen?";
const std::string kKeineZuendantwort =
    "Keine g\xFCltige Antwort auf den Z\xFCndbefehl \x96 der Pr\xFC" "fling kann gez\xFCndet haben.";
const std::string kErneutZuendenFrage = "Erneut z\xFCnden? Der vorige Pr\xFC" "fling kann bereits gez\xFCndet haben.";

std::string StimulusText(double v) { return rtl::FormatFloat(kStimulusFormat, v); }
std::string OhmText(double v) { return rtl::FormatFloat(kOhmFormat, v); }

// Sets a flag for as long as it lives (exceptions included).
class MeasuringFlagScope {
 public:
  explicit MeasuringFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  // Clears the flag instead of restoring it, so scopes on one flag must not nest: the inner one
  // would end the outer one's protection. The handlers' early tests of busy_ and asking_ prevent
  // that.
  ~MeasuringFlagScope() { flag_ = false; }
  MeasuringFlagScope(const MeasuringFlagScope&) = delete;
  MeasuringFlagScope& operator=(const MeasuringFlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

MeasuringSequence::MeasuringSequence(MeasuringDevice& device, MeasuringOutput& output, const MeasuringOrder& order,
                                     const MeasuringSettings& settings)
    : device_(device), output_(output), order_(order), settings_(settings) {
  display_.editdefaultwertstrom = StimulusText(order.Zuendstrom);
  display_.editdefaultertspannung = StimulusText(order.Zuendspannung);
  display_.editdefaultwertzeit = StimulusText(order.Impulsdauer);
  if (StromGeregelt(order)) display_.AutoLabel = AutoLabelOver::Spannung;
  // Comes second on purpose of order: when both conditions hold, this label replaces the one set
  // above.
  if (SpannungGeregelt(order)) display_.AutoLabel = AutoLabelOver::Strom;
  display_.Editzuendverzoegerung = StimulusText(settings.Zuendverzoegerung_Keine_Zuendung);
  display_.editzuenderwiderstandnachher = OhmText(settings.ZuendwiderstandNachher_Nicht_Messbar);
  display_.Editzuenderwiderstand = OhmText(settings.Zuendwiderstand_Nicht_Messbar);
  result_.Zuendverzoegerung = settings.Zuendverzoegerung_Keine_Zuendung;
  result_.Zuenderwiderstandnachher = settings.ZuendwiderstandNachher_Nicht_Messbar;
  result_.Zuenderwiderstand = settings.Zuendwiderstand_Nicht_Messbar;
  // One of the two permissions starts true. Widerstanderfassen 1 demands a reading first; 0 frees
  // firing at once, and widerstandGueltig_ then counts as true because no reading is required.
  messungFrei_ = order.Widerstanderfassen > 0;
  zuendungFrei_ = order.Widerstanderfassen < 1;
  widerstandGueltig_ = zuendungFrei_;
  device_.SetLinkNotices(this);
}

// Unregisters before the object goes, so that the link does not report a port failure to a
// destroyed sequence.
MeasuringSequence::~MeasuringSequence() { device_.ReleaseLinkNotices(this); }

void MeasuringSequence::Opened() {
  if (!ersteAktivierung_ || closing_) return;
  ersteAktivierung_ = false;
  ArmPoll();
}

void MeasuringSequence::PollTick() {
  if (!pollArmed_ || closing_) return;
  // The poll stays armed here, so the question to the device is postponed, not lost.
  if (busy_) {
    output_.StartPoll();  // ask once the running operation has ended
    return;
  }
  pollArmed_ = false;
  STATION_ASSERT(!busy_);  // S1
  MeasuringFlagScope busy(busy_);
  display_.Btnmessung = display_.btnzuendung = display_.Btnmessennachher = false;
  display_.LedBereit = false;
  Show();
  STATION_ASSERT(!closing_);  // S2
  const bool ready = device_.GeraetBereit();
  if (closing_) return;
  if (ready) {
    // Buttons come from the flags, not from their state before the poll, so permissions changed by
    // an operation take effect here.
    display_.Btnmessung = messungFrei_;
    display_.btnzuendung = FiringKey();
    display_.Btnmessennachher = nachherFrei_;
    display_.LedBereit = true;
  } else {
    ArmPoll();
  }
  Show();
}

void MeasuringSequence::Messung() {
  if (!display_.Btnmessung || busy_ || closing_) return;
  STATION_ASSERT(!busy_);  // S1
  MeasuringFlagScope busy(busy_);
  display_.HinweisAntwort.clear();
  // Withdrawn before the reading starts: a failed or out-of-window reading then leaves firing
  // locked without further steps.
  zuendungFrei_ = false;
  widerstandGueltig_ = false;
  display_.btnzuendung = false;
  display_.EditzuenderwiderstandEnabled = false;
  const std::optional<double> ohm =
      ReadResistance(result_.Zuenderwiderstand, display_.Editzuenderwiderstand, settings_.Zuendwiderstand_Nicht_Messbar);
  if (closing_) return;
  if (ohm) {
    // Both window ends are allowed: with 1.0 to 2.0 Ω, 2.000 passes and 2.001 does not. Zero is
    // tested separately because a null MinWiderstand arrives as 0 and would let it through.
    if (*ohm == 0 || *ohm < order_.MinWiderstand || *ohm > order_.MaxWiderstand) {
      kx::Ui().info(kAusserhalbToleranz);
    } else {
      STATION_ASSERT(*ohm != 0 && *ohm >= order_.MinWiderstand && *ohm <= order_.MaxWiderstand);  // S3
      // After an unanswered firing a good reading does not restore the free permission. The button
      // is enabled all the same, through widerstandGueltig_, but Zuendung then asks first.
      zuendungFrei_ = !zuendungUngewiss_;
      widerstandGueltig_ = true;
      display_.btnzuendung = true;
      display_.EditzuenderwiderstandEnabled = true;
    }
  }
  EndReading();
}

void MeasuringSequence::Zuendung() {
  if (!display_.btnzuendung || busy_ || closing_) return;
  ZuendParameter parameter;
  std::string fehler;
  // Calculated before busy_ is set and before any display change, so invalid parameters leave the
  // sequence as it was.
  if (!ZuendParameterBerechnen(order_, parameter, fehler)) {  // S3: no "P" without valid parameters
    kx::Ui().error(fehler);
    return;
  }
  STATION_ASSERT(!busy_);  // S1
  MeasuringFlagScope busy(busy_);
  bool erneut = false;
  if (zuendungUngewiss_) {
    {
      MeasuringFlagScope asking(asking_);
      erneut = kx::Ui().deletePrompt(kErneutZuendenFrage);
    }
    // A refusal keeps zuendungUngewiss_ and the button, so the next attempt asks again.
    if (closing_ || !erneut) return;
  }
  display_.HinweisAntwort.clear();
  display_.LedZLaeuft = true;
  display_.LedZerkannt = false;
  display_.EditzuendverzoegerungEnabled = false;
  display_.editzuenderwiderstandnachherEnabled = false;
  Show();
  ZuendErgebnis ergebnis;
  bool ok = false;
  {
    STATION_ASSERT(!closing_);                     // S2
    STATION_ASSERT(!zuendungUngewiss_ || erneut);  // S4
    MeasuringFlagScope firing(firing_);
    ok = device_.ZuendungAusloesen(parameter, ergebnis);
    // Accumulates over all firings of this dialog: a later attempt that sends no "Z" must not
    // erase that an earlier one did, since Abbrechen relies on it.
    zGesendet_ = zGesendet_ || ok || device_.ZGesendet();
  }
  // Logged also when the dialog closed meanwhile: an abort is no answer.
  const bool unbeantwortet = !ok && device_.ZOhneAntwort();
  if (unbeantwortet) LogUnanswered(parameter);
  if (closing_) return;
  display_.LedZLaeuft = false;
  if (unbeantwortet) {
    OutcomeUnknown();
  } else if (device_.ZGesendet() && zuendungUngewiss_) {
    // The device answered the confirmed firing: firing is free as before
    // the unanswered one (a fired status ends it below).
    zuendungUngewiss_ = false;
    zuendungFrei_ = true;
    display_.HinweisZuendung.clear();
  }
  // zuendungFrei_ is not touched here, so after a failure without an open outcome the next
  // successful poll offers firing again.
  if (!ok) {
    display_.okbtn = false;
    nachherFrei_ = false;
    display_.Btnmessennachher = false;
    display_.LedBereit = false;
    ArmPoll();
    Show();
    return;
  }
  const int status = ergebnis.Status;
  if (status < 0 || status > 2) {  // no usable result: firing may be repeated
    display_.okbtn = false;
    display_.LedBereit = false;
    result_.Gezuendet = false;
    nachherFrei_ = false;
    display_.Btnmessennachher = false;
    ArmPoll();
    Show();
    return;
  }
  // Status 1 means the delay field held a code instead of a value, so no firing was recorded; 0
  // and 2 count as fired. Status 1 still ends as an acceptable result, with Gezuendet false.
  const bool fired = status != 1;
  if (fired) {
    // The cast keeps the fraction: a reply of 2500 with unit factor 1000 gives 2.5, where integer
    // division would give 2.
    const double delay = static_cast<double>(ergebnis.Verzoegerung) / order_.RegelungZeitEinheit;
    result_.Zuendverzoegerung = delay;
    display_.Editzuendverzoegerung = StimulusText(delay);
  } else {
    result_.Zuendverzoegerung = settings_.Zuendverzoegerung_Keine_Zuendung;
    display_.Editzuendverzoegerung = StimulusText(settings_.Zuendverzoegerung_Keine_Zuendung);
  }
  display_.EditzuendverzoegerungEnabled = fired;
  // Only status 2 lacks a resistance value; otherwise milliohms become ohms, 1234 giving 1.234.
  if (status != 2) {
    result_.Zuenderwiderstandnachher = ergebnis.WiderstandNachher / 1000.0;
  } else {
    result_.Zuenderwiderstandnachher = settings_.ZuendwiderstandNachher_Nicht_Messbar;
  }
  display_.editzuenderwiderstandnachher = OhmText(result_.Zuenderwiderstandnachher);
  display_.editzuenderwiderstandnachherEnabled = status != 2;
  result_.Gezuendet = fired;
  display_.LedZerkannt = fired;
  display_.okbtn = true;
  // The shot is now used up: with both permissions gone, polls can no longer enable the first
  // reading or firing, only the reading afterwards.
  zuendungFrei_ = false;
  display_.btnzuendung = false;
  messungFrei_ = false;
  display_.Btnmessung = false;
  nachherFrei_ = true;
  display_.Btnmessennachher = true;
  Show();
  // busy_ stays set during the pause, so accept and the other actions are held off; cancel is not,
  // hence the test that follows.
  output_.Delay(settings_.WartezeitNachher);
  if (closing_) return;
  // Calls the body directly, because MessungNachher would return at once while busy_ is set.
  MeasureAfter();
}

void MeasuringSequence::MessungNachher() {
  if (!display_.Btnmessennachher || busy_ || closing_) return;
  STATION_ASSERT(!busy_);  // S1
  MeasuringFlagScope busy(busy_);
  MeasureAfter();
}

void MeasuringSequence::MeasureAfter() {
  display_.HinweisAntwort.clear();
  display_.editzuenderwiderstandnachherEnabled = false;
  const std::optional<double> ohm = ReadResistance(result_.Zuenderwiderstandnachher,
                                                   display_.editzuenderwiderstandnachher,
                                                   settings_.ZuendwiderstandNachher_Nicht_Messbar);
  if (closing_) return;
  // Only a notice: the value is already stored and okbtn stays as it is, unlike the reading before
  // firing, which decides whether firing is allowed.
  if (ohm && (*ohm < order_.MinWiderstand || *ohm > order_.MaxWiderstand)) kx::Ui().info(kAusserhalbToleranz);
  EndReading();
}

std::optional<double> MeasuringSequence::ReadResistance(double& stored, std::string& shown, double notMeasurable) {
  display_.LedKontaktfehler = false;
  display_.LedMLaeuft = true;
  display_.LedBereit = false;
  Show();
  std::int32_t widerstand = 0;
  STATION_ASSERT(!closing_);  // S2
  const bool ok = device_.WiderstandMessen(widerstand);
  // Empty means either closed or contact fault, so callers must test closing_ before they use the
  // result.
  if (closing_) return std::nullopt;
  if (!ok) {
    display_.LedKontaktfehler = true;
    // Overwrites any earlier reading, so a stale value cannot be accepted after a contact fault.
    stored = notMeasurable;
    shown = OhmText(notMeasurable);
    ArmPoll();
    return std::nullopt;
  }
  const double ohm = widerstand / 1000.0;
  stored = ohm;
  shown = OhmText(ohm);
  return ohm;
}

void MeasuringSequence::EndReading() {
  display_.LedMLaeuft = false;
  display_.LedBereit = true;
  Show();
}

bool MeasuringSequence::Abbrechen() {
  if (closing_) return true;
  // Refuses while a question is open, which keeps a second prompt from appearing on top of it.
  if (asking_) return false;
  if (ZGesendet()) {
    bool verwerfen = false;
    {
      MeasuringFlagScope asking(asking_);
      verwerfen = kx::Ui().deletePrompt(kVerwerfenFrage);
    }
    if (closing_) return true;
    if (!verwerfen) return false;
  }
  // Set before the wait is ended, so that the interrupted handler finds it on return and stops
  // without arming the poll again.
  closing_ = true;
  pollArmed_ = false;
  output_.StopPoll();
  device_.MessgeraetAbbrechen();
  output_.Close(false);
  return true;
}

bool MeasuringSequence::Uebernehmen() {
  // Since busy_ is false here, no device operation is pending and, unlike in Abbrechen, none has
  // to be ended.
  if (!display_.okbtn || busy_ || closing_) return false;
  closing_ = true;
  pollArmed_ = false;
  output_.StopPoll();
  output_.Close(true);
  return true;
}

void MeasuringSequence::ArmPoll() {
  pollArmed_ = true;
  output_.StartPoll();
}

// zGesendet_ is updated only after the firing call returns; during the call the device is asked
// directly, so a cancel in that time still prompts.
bool MeasuringSequence::ZGesendet() const { return zGesendet_ || (firing_ && device_.ZGesendet()); }

void MeasuringSequence::OutcomeUnknown() {
  zuendungUngewiss_ = true;
  // FiringKey can still offer the button after the next poll, provided the last reading was in
  // tolerance.
  zuendungFrei_ = false;
  display_.btnzuendung = false;
  display_.HinweisZuendung = kKeineZuendantwort;
}

void MeasuringSequence::LogUnanswered(const ZuendParameter& p) const {
  kx::LogEintragen("Messgeraet", "Z\xFCndung ohne g\xFCltige Antwort: Auftrag " + order_.Auftragsnr + ", Messwert " +
                                     std::to_string(order_.Messwertnr) + ", " + std::to_string(p.Strom) + " mA, " +
                                     std::to_string(p.Spannung) + " mV, " + std::to_string(p.Impuls) + " \xB5s, " +
                                     rtl::DateTimeToStr(rtl::Now()));
}

void MeasuringSequence::PortNichtBereit(const std::string& text) {
  // Repeated polls can report the same failure; an unchanged text causes no new display update.
  if (display_.HinweisPort == text) return;
  display_.HinweisPort = text;
  Show();
}

void MeasuringSequence::UngueltigeAntwort(const std::string& text) {
  display_.HinweisAntwort = text;
  Show();
}

void MeasuringSequence::PortBereit() {
  if (display_.HinweisPort.empty()) return;
  display_.HinweisPort.clear();
  Show();
}

}  // namespace station::device
