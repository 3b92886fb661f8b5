// The input dialogs. One TFoEingabe per call: the routine configures it,
// logs it, lays it out (size around the prompt, placement, kept on the
// screen), runs it modally and reads the result; the dialog object lives on
// the routine's stack, so every way out frees it. Enter and Esc reach the
// default and cancel buttons through QDialog's own key handling.
#include "kxlib/ui/kxlib_eingabe_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cfloat>
#include <exception>

#include "kxlib/base/delays.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/ui/message_parent_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "kxlib/ui/script_control_qt.h"
#include "kxlib/str/str_numbers.h"
#include "kxlib/ui/windows_qt.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/string_list.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// The size the constructor's geometries are designed for; LayOut reads the right-hand distances of
// buttons and input from it before it resizes.
constexpr int kClientWidth = 472;
constexpr int kClientHeight = 154;
constexpr int kItemHeight = 18;
constexpr std::size_t kMaxBarcode = 4096;  // characters kept while no CR LF came

QFont ArialPixels(int pixels) {
  QFont font(QStringLiteral("Arial"));
  // Pixels rather than points keep the text in proportion to the fixed pixel geometry on screens
  // of differing resolution.
  font.setPixelSize(pixels);
  return font;
}

// List rows of the designed item height.
class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The width stays that of the content; EditAuswahl counts on the fixed height when it sizes
    // the list.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry,
                        const QString& text, const QString& hint, QStyle::StandardPixmap icon) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(geometry);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(hint);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setLayoutDirection(Qt::RightToLeft);  // picture right of the text
  return button;
}

// Label1 shows rich text, where a plain line break would collapse into a space. "A", CR LF, "B"
// becomes A and B with a BR tag between them; a lone CR or LF is copied as it is.
std::string LineBreaksToBr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "<BR>";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What a routine asks of the common frame.
struct Kind {
  const char* caption;
  const char* okText;
  const char* escText;  // nullptr: no cancel button
  bool okDefault;
  bool trimPrompt;
};

// Caption, buttons, default button and prompt of one kind; logs the dialog.
void Configure(TFoEingabe& dialog, const Kind& kind, const std::string& promptText,
               const std::string& labelSuffix = {}) {
  const std::string caption = translate(kind.caption);
  dialog.setWindowTitle(ToQ(caption));
  dialog.OKBtn->setText(ToQ(translate(kind.okText)));
  // A hidden ESCBtn still counts in LayOut, which uses its place and width for the minimum width.
  if (kind.escText != nullptr)
    dialog.ESCBtn->setText(ToQ(translate(kind.escText)));
  else
    dialog.ESCBtn->hide();
  dialog.OKBtn->setDefault(kind.okDefault);
  dialog.ESCBtn->setDefault(!kind.okDefault);
  const std::string shown = kind.trimPrompt ? rtl::Trim(promptText) : promptText;
  // The suffix is added after the conversion, so it must bring its own BR tag.
  dialog.Label1->setText(ToQ(LineBreaksToBr(shown) + labelSuffix));
  // The log gets the prompt as passed in, neither trimmed nor with the suffix.
  LogSchreiben("DLG", caption + " " + promptText);
}

// useWinEsc is true while one of the asking dialogs exists; declared before
// the dialog, the scope restores it after the form is gone, also on errors.
class WinEscScope {
 public:
  // Keeps the previous value rather than assuming false, so a dialog opened from within another
  // leaves the flag true for the outer one.
  WinEscScope() : saved_(State().Prog.useWinEsc) { State().Prog.useWinEsc = true; }
  ~WinEscScope() { State().Prog.useWinEsc = saved_; }
  WinEscScope(const WinEscScope&) = delete;
  WinEscScope& operator=(const WinEscScope&) = delete;

 private:
  bool saved_;
};

// Runs the dialog modally; the clean-up of every dialog follows.
bool Run(TFoEingabe& dialog) {
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Lets events still queued after closing be handled before the caller goes on.
  QCoreApplication::processEvents();
  return ok;
}

}  // namespace

TValEdit::TValEdit(QWidget* parent) : QDoubleSpinBox(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setRange(-DBL_MAX, DBL_MAX);  // the bounds are checked by the dialog, not clamped here
  setButtonSymbols(QAbstractSpinBox::NoButtons);
}

void TValEdit::SetDisplayFormat(const std::string& format, const std::string& unit) {
  format_ = format;
  unit_ = unit;
  // Re-render the value in the new format.
  const double v = value();
  // The value steps away and back, so 0 goes over 1 and other values over 0, which makes the
  // second setValue a real change. Signals are blocked so that listeners see neither step.
  blockSignals(true);
  setValue(v == 0 ? 1 : 0);
  setValue(v);
  blockSignals(false);
}

QString TValEdit::textFromValue(double value) const {
  try {
    return ToQ(rtl::FormatFloat(format_, value, rtl::GlobalFormatSettings()));
  } catch (const std::exception&) {
    // The fallback when the format cannot be applied: the plain number with the set decimals,
    // without the unit.
    return ToQ(Real2strNK(value, decimals()));
  }
}

bool TValEdit::ReadText(const QString& text, double& value) const {
  // Undoes the display format. With unit "kg", "." for thousands and "," for decimals, "1.234,50
  // kg" loses the unit, then the point, and "1234,50" goes to Str2float. On false, value is left
  // untouched.
  std::string s = rtl::Trim(FromQ(text));
  if (!unit_.empty() && s.size() >= unit_.size() &&
      s.compare(s.size() - unit_.size(), unit_.size(), unit_) == 0)
    s = rtl::Trim(std::string_view(s).substr(0, s.size() - unit_.size()));
  const rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
  // With both separators equal nothing is removed, since that would strip the decimal separator
  // too.
  if (fs.ThousandSeparator != '\0' && fs.ThousandSeparator != fs.DecimalSeparator)
    s.erase(std::remove(s.begin(), s.end(), fs.ThousandSeparator), s.end());
  if (s.empty()) return false;
  try {
    value = Str2float(s);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

double TValEdit::valueFromText(const QString& text) const {
  double v = 0;
  // Text that cannot be read yields the current value, so a half-typed entry does not turn into 0.
  return ReadText(text, v) ? v : value();
}

QValidator::State TValEdit::validate(QString& text, int&) const {
  double v = 0;
  // Unreadable text is Intermediate, not Invalid, so no keystroke is refused while a number is
  // being typed or the field is empty.
  return ReadText(text, v) ? QValidator::Acceptable : QValidator::Intermediate;
}

// Unreadable text left in the field is replaced by the last value in the display format.
void TValEdit::fixup(QString& text) const { text = textFromValue(value()); }

// The handlers by their form names, and the dialog as a form, for scripts.
class TFoEingabe::Handlers : public InputDialogView, public QtScriptControl {
 public:
  explicit Handlers(TFoEingabe& dialog) : d_(dialog) {}
  // Enter accepts, Esc cancels; both keys are consumed.
  void StrEditKeyDown(int& key, int) override {
    if (key == kKeyEnter) {
      key = 0;
      d_.accept();
    } else if (key == kKeyEscape) {
      key = 0;
      d_.reject();
    }
  }
  void FormClose(int&) override { d_.FormClose(); }
  void FormPaint() override { d_.FirstPaint(); }
  void FormActivate() override { d_.LayOut(); }
  void FormCreate() override {}
  void ValEditChange() override { d_.formatfields(); }
  void AuswahllisteDblClick() override { d_.accept(); }
  void BCReaderRxChar(int) override { d_.BCReaderRxChar(); }
  void formatfields() override { d_.formatfields(); }

 protected:
  QWidget* ControlWidget() const override { return &d_; }

 private:
  static constexpr int kKeyEnter = 13;
  static constexpr int kKeyEscape = 27;
  TFoEingabe& d_;
};

TFoEingabe::TFoEingabe(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FoEingabe"));
  setFont(ArialPixels(16));
  resize(kClientWidth, kClientHeight);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  // Needed for the BR tags that Configure puts into the prompt.
  Label1->setTextFormat(Qt::RichText);
  Label1->move(6, 5);

  StrEdit = new QLineEdit(this);
  StrEdit->setObjectName(QStringLiteral("StrEdit"));
  StrEdit->setGeometry(6, 51, 454, 26);
  // The three inputs share one place and start hidden. A routine shows the one it needs, and
  // LayOut and FirstPaint find it by that.
  StrEdit->hide();

  ValEdit = new TValEdit(this);
  ValEdit->setObjectName(QStringLiteral("ValEdit"));
  ValEdit->setGeometry(5, 50, 455, 26);
  ValEdit->hide();

  Auswahlliste = new QListWidget(this);
  Auswahlliste->setObjectName(QStringLiteral("Auswahlliste"));
  Auswahlliste->setGeometry(5, 50, 456, 51);
  Auswahlliste->setItemDelegate(new FixedHeightDelegate(Auswahlliste));
  Auswahlliste->setUniformItemSizes(true);
  Auswahlliste->hide();
  connect(Auswahlliste, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  // Keeps OK usable only while a row is selected. The other dialogs never fill the list, so their
  // OK button is not affected.
  connect(Auswahlliste, &QListWidget::itemSelectionChanged, this,
          [this] { OKBtn->setEnabled(!Auswahlliste->selectedItems().isEmpty()); });

  ESCBtn = MakeButton(this, "ESCBtn", QRect(213, 113, 119, 35), QStringLiteral("Abbruch"),
                      QStringLiteral("abbrechen"), QStyle::SP_DialogCancelButton);
  // The literal is split after the hex escape because the escape would otherwise swallow the
  // following "be" as further hex digits.
  OKBtn = MakeButton(this, "OKBtn", QRect(340, 113, 119, 35), QStringLiteral("OK"),
                     ToQ("Daten \xFC" "bernehmen"), QStyle::SP_DialogOkButton);
  connect(ESCBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(OKBtn, &QPushButton::clicked, this, &TFoEingabe::accept);

  // Only configured here; FirstPaint opens the port, and only when BCPort is set.
  BCReader = new QSerialPort(this);
  BCReader->setObjectName(QStringLiteral("BCReader"));
  BCReader->setBaudRate(QSerialPort::Baud9600);
  BCReader->setDataBits(QSerialPort::Data8);
  BCReader->setParity(QSerialPort::NoParity);
  BCReader->setStopBits(QSerialPort::OneStop);
  BCReader->setFlowControl(QSerialPort::NoFlowControl);
  connect(BCReader, &QSerialPort::readyRead, this, &TFoEingabe::BCReaderRxChar);
  scriptView_ = std::make_unique<Handlers>(*this);
}

// Covers a dialog that is destroyed without passing through done(), for example by an exception;
// otherwise closed_ makes this a no-op.
TFoEingabe::~TFoEingabe() { FormClose(); }

void TFoEingabe::formatfields() {
  const int d = NKStellen;
  std::string format;
  // With 2 places and unit "kg" the format is ",0.00 kg;-,0.00 kg", the part after the semicolon
  // being for negative values. Above 6 places it stays empty.
  if (d <= 6) {
    std::string part = ",0";
    if (d > 0) part += "." + std::string(static_cast<std::size_t>(d), '0');
    part += " " + Einheit;
    format = part + ";-" + part;
  }
  // Set before SetDisplayFormat, which sets the value again and so rounds it to these decimals.
  // The upper limit is 308 + 15 = 323 for an ordinary double.
  ValEdit->setDecimals(std::clamp(d, 0, DBL_MAX_10_EXP + DBL_DIG));
  ValEdit->SetDisplayFormat(format, Einheit);
}

void TFoEingabe::accept() {
  // The OK button, a double click in the list and the script handler all come through here, so a
  // check that returns false keeps the dialog open on each of these ways. Without a check the
  // dialog simply closes.
  if (AcceptCheck && !AcceptCheck()) return;
  QDialog::accept();
}

void TFoEingabe::done(int result) {
  // accept and reject both end in done(), so the clean-up runs once for either result and before
  // the dialog is hidden.
  FormClose();
  QDialog::done(result);
}

void TFoEingabe::FormClose() {
  // done(), the destructor and a script may each call this; only the first call has an effect.
  // closed_ also stops a queued FirstPaint and a barcode still waiting.
  if (closed_) return;
  closed_ = true;
  if (State().Windows) Windows().Keyboard->HideKeyboard();
  if (BCReader->isOpen()) BCReader->close();
  // Cleared only if the entry is still this dialog; another one may have registered itself in the
  // meantime.
  if (State().Windows && Windows().ModalerDialog == this) Windows().ModalerDialog = nullptr;
}

void TFoEingabe::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Layout and start-up belong to the first showing only; a later show keeps place and contents.
  if (!ErsteAktivierung) return;
  ErsteAktivierung = false;
  LayOut();
  // Queued, so it runs from the event loop once the show is finished. FirstPaint needs the final
  // position to place the keyboard, and the call is dropped if the dialog is gone by then.
  QMetaObject::invokeMethod(this, [this] { FirstPaint(); }, Qt::QueuedConnection);
}

void TFoEingabe::LayOut() {
  Windows().ModalerDialog = this;
  Label1->adjustSize();
  QWidget* input = nullptr;
  // isHidden tells what the routine explicitly showed or hid, independent of whether the dialog
  // itself is on the screen yet.
  for (QWidget* w : {static_cast<QWidget*>(StrEdit), static_cast<QWidget*>(ValEdit),
                     static_cast<QWidget*>(Auswahlliste)})
    if (!w->isHidden()) input = w;

  int clientWidth = width();
  QWidget* lowest = Label1;
  int inputRightMargin = 0;
  if (input != nullptr) {
    // Example for StrEdit under a prompt 200 wide and 20 high: the right margin is 472 - 460 = 12,
    // the width max(454, 200) + 22 = 476, and the input moves to y = 5 + 20 + 16 = 41.
    inputRightMargin = width() - (input->x() + input->width());
    clientWidth = std::max(input->width(), Label1->width()) + 22;
    input->move(input->x(), Label1->y() + Label1->height() + 16);
    lowest = input;
  } else {
    clientWidth = std::min(Label1->width() + 10, clientWidth);
  }
  // The 100 pixels below the lowest control hold the button row. In the example this gives 41 + 26
  // + 100 = 167.
  const int clientHeight = lowest->y() + lowest->height() + 100;
  // Room for both buttons: 213 + 119 + 119 + 30 = 481 at the designed places, which raises the 476
  // of the example. A prompt without input starts from at most 472 and so gets 481 too.
  const int minWidth = ESCBtn->x() + ESCBtn->width() + OKBtn->width() + 30;
  clientWidth = std::max(clientWidth, minWidth);

  // The buttons keep their distance to the right edge and sit 10 pixels
  // above the bottom; the input stretches with the width.
  const int okRight = width() - OKBtn->x();
  const int escRight = width() - ESCBtn->x();
  resize(clientWidth, clientHeight);
  const int buttonTop = clientHeight - 10 - OKBtn->height();
  OKBtn->move(clientWidth - okRight, buttonTop);
  ESCBtn->move(clientWidth - escRight, buttonTop);
  if (input != nullptr)
    input->resize(std::max(1, clientWidth - input->x() - inputRightMargin), input->height());

  // Stands in when Qt reports no primary screen.
  QRect screen(0, 0, 1024, 768);
  if (const QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
  const QSize outer = frameGeometry().size();
  int left = (screen.width() - outer.width()) / 2;
  int top = (screen.height() - outer.height()) / 2;
  // One positive coordinate is enough to use both, so 0 and 50 means the left edge at height 50.
  // With neither positive the dialog stays centred.
  if (PosX > 0 || PosY > 0) {
    left = PosX;
    top = PosY;
  }
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  // Pulls the dialog back from the right edge: 481 pixels wide on a screen of 1024, a left of 900
  // becomes 543.
  if (left > screen.width() - outer.width()) left = screen.width() - outer.width();
  if (top > screen.height() - outer.height()) top = screen.height() - outer.height();
  move(left, top);
  update();
  raise();
}

void TFoEingabe::FirstPaint() {
  // The call was queued, so the dialog may have been closed in between; opening the keyboard or
  // the port now would leave them without a clean-up.
  if (closed_) return;
  KeyboardHooks& keyboard = *Windows().Keyboard;
  const bool touch = State().Prog.Touchscreen;
  // The on-screen keyboard is placed at the dialog's left edge, directly below its frame.
  const int kx = x();
  const int ky = y() + frameGeometry().height();
  if (!StrEdit->isHidden()) {
    if (touch) {
      if (ZiffernTastatur)
        keyboard.ShowNumKeyboard(StrEdit, kx, ky);
      else
        keyboard.ShowKeyboard(StrEdit, kx, ky);
    }
    StrEdit->selectAll();
  }
  if (!ValEdit->isHidden()) {
    if (touch) keyboard.ShowNumKeyboard(ValEdit, kx, ky);
    ValEdit->update();
    ValEdit->setFocus();
  }
  if (!BCPort.empty()) {
    BCReader->setPortName(ToQ(BCPort));
    if (BCReader->open(QIODevice::ReadOnly)) {
      // A pseudo-terminal has no modem lines; their refusal does not matter.
      BCReader->setDataTerminalReady(false);
      BCReader->setRequestToSend(false);
      // Drops an error left by the two calls above, so that it is not taken for a failure of the
      // port.
      BCReader->clearError();
    } else {
      // The failure is reported and the dialog stays open, so the text can still be typed by hand.
      fehlermeldung(BCPort + ": " + FromQ(BCReader->errorString()));
    }
  } else if (BCReader->isOpen()) {
    BCReader->close();
  }
  BCPuffer.clear();
}

void TFoEingabe::BCReaderRxChar() {
  // Read even when the bytes are not wanted, so that input after the first line is drained.
  const QByteArray bytes = BCReader->readAll();
  if (lineTaken_ || closed_) return;  // one line per dialog
  BCPuffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // A code may arrive in pieces: "4006" waits in the buffer until "381" and CR LF follow, then
  // "4006381" is taken without the line end.
  const std::size_t end = BCPuffer.find("\r\n");
  if (end == std::string::npos) {
    if (BCPuffer.size() >= kMaxBarcode) BCPuffer.clear();
    return;
  }
  // Set before the wait below, so that bytes handled during it cannot start a second line.
  lineTaken_ = true;
  StrEdit->setText(ToQ(std::string_view(BCPuffer).substr(0, end)));
  BCPuffer.clear();
  Appdelay(500);  // the operator sees the code
  // The operator may have closed the dialog during the wait. A click, not a direct accept,
  // respects a disabled OK button and still runs AcceptCheck.
  if (!closed_ && isVisible()) OKBtn->click();
}

bool Eingabe(const std::string& promptText, std::string& text, int left, int top,
             const std::string& port) {
  QCoreApplication::processEvents();
  WinEscScope winEsc;
  TFoEingabe dialog(MessageParent());
  Configure(dialog, {"Eingabe", "OK", "ESC", true, true}, promptText);
  dialog.StrEdit->setText(ToQ(text));
  dialog.StrEdit->show();
  dialog.StrEdit->setFocus();
  dialog.PosX = left;
  dialog.PosY = top;
  dialog.BCPort = port;
  // Cancelling leaves text as the caller passed it.
  if (!Run(dialog)) return false;
  text = FromQ(dialog.StrEdit->text());
  return true;
}

bool EditAuswahl(const std::string& promptText, const std::string& choices, std::string& selected) {
  QCoreApplication::processEvents();
  WinEscScope winEsc;
  TFoEingabe dialog(MessageParent());
  Configure(dialog, {"Auswahl", "OK", "ESC", true, true}, promptText);
  QListWidget& list = *dialog.Auswahlliste;
  rtl::TStringList lines;
  lines.SetText(choices);
  for (int i = 0; i < lines.Count(); ++i) list.addItem(ToQ(lines[i]));
  // Must come before the preselection: selecting a row enables the button again through
  // itemSelectionChanged. Without a match it stays disabled until the operator picks a row.
  dialog.OKBtn->setEnabled(false);
  for (int i = 0; i < list.count(); ++i)
    if (rtl::SameText(FromQ(list.item(i)->text()), selected)) list.setCurrentRow(i);
  const int frame = 2 * list.frameWidth();
  // Makes room for every row, so three choices give 3 * 20 pixels plus the frame. LayOut keeps
  // this height and places the buttons below it.
  list.resize(list.width(), list.count() * (kItemHeight + 2) + frame);
  list.show();
  list.setFocus();
  if (!Run(dialog)) return false;
  const QList<QListWidgetItem*> chosen = list.selectedItems();
  // An accept without a selected row counts as cancelled, and selected is left unchanged.
  if (chosen.isEmpty()) return false;
  selected = FromQ(chosen.front()->text());
  return true;
}

double WertEingabe(const std::string& promptText, double value, int decimals) {
  QCoreApplication::processEvents();
  WinEscScope winEsc;
  TFoEingabe dialog(MessageParent());
  Configure(dialog, {"Eingabe", "&OK", "&ESC", true, true}, promptText);
  dialog.ZiffernTastatur = true;
  dialog.StrEdit->setText(ToQ(Real2strNK(value, std::max(0, decimals))));
  dialog.StrEdit->show();
  dialog.StrEdit->setFocus();
  double entered = value;
  // Runs while the dialog is open: unreadable text is reported and the operator can correct it.
  // The captured locals outlive the call, as Run returns before they go out of scope.
  dialog.AcceptCheck = [&dialog, &entered] {
    try {
      entered = Str2float(FromQ(dialog.StrEdit->text()));
      return true;
    } catch (const std::exception& e) {
      fehlermeldung(e.what());
      return false;
    }
  };
  // After a cancel the original value is returned, not the rounded text the field started with.
  return Run(dialog) ? entered : value;
}

double WertEingabeFormated(const std::string& promptText, double value, double minimum,
                           double maximum, int decimals, const std::string& unit) {
  QCoreApplication::processEvents();
  WinEscScope winEsc;
  const int d = std::max(0, decimals);
  // Equal bounds mean no range: no hint in the prompt, no tooltip and no check of the entry.
  const bool range = minimum != maximum;
  std::string rangeText;
  if (range)
    rangeText = translate("Wertebereich") + " (" + Real2strNK(minimum, d) + " ... " +
                Real2strNK(maximum, d) + ")";
  TFoEingabe dialog(MessageParent());
  Configure(dialog, {"Eingabe", "&OK", "&ESC", true, true}, promptText,
            range ? "<BR>" + rangeText : std::string());
  dialog.ZiffernTastatur = true;
  dialog.MinWert = minimum;
  dialog.MaxWert = maximum;
  dialog.NKStellen = d;
  dialog.Einheit = unit;
  // Must precede setValue, which rounds to the decimals in force. A spin box starts with 2, so
  // 1.2345 with 4 places would otherwise be cut to 1.23 for good.
  dialog.formatfields();
  if (range) dialog.ValEdit->setToolTip(ToQ(rangeText));
  dialog.ValEdit->setValue(value);
  dialog.ValEdit->show();
  dialog.ValEdit->setFocus();
  if (!Run(dialog)) return value;
  double entered = 0;
  // The text is read directly because value() is rounded to the set decimals; value() serves only
  // when the text cannot be read.
  if (!dialog.ValEdit->ReadText(dialog.ValEdit->text(), entered)) entered = dialog.ValEdit->value();
  // Checked after the dialog has closed: an entry outside is not asked for again but replaced by
  // the nearer bound with a message. For 5 to 10, an entry of 12 returns 10 and 3 returns 5; the
  // bounds themselves are accepted.
  if (range) {
    if (entered < minimum) {
      Meldung(translate("Wert darf nicht kleiner als ") + Real2strNK(minimum, d) + " sein.");
      return minimum;
    }
    if (entered > maximum) {
      Meldung(translate("Wert darf nicht gr\xF6\xDF" "er als ") + Real2strNK(maximum, d) + " sein.");
      return maximum;
    }
  }
  return entered;
}

namespace {

bool Question(const std::string& question, bool yesDefault) {
  QCoreApplication::processEvents();
  WinEscScope winEsc;
  TFoEingabe dialog(MessageParent());
  Configure(dialog, {"Frage", "&Ja", "&Nein", yesDefault, false}, question);
  (yesDefault ? dialog.OKBtn : dialog.ESCBtn)->setFocus();
  // Closing the question in any way other than Yes counts as No.
  return Run(dialog);
}

}  // namespace

bool prompt(const std::string& question) { return Question(question, true); }

// No is the default button and has the focus, so a hasty Enter does not confirm the deletion.
bool DeletePrompt(const std::string& question) { return Question(question, false); }

void Meldung(const std::string& text) {
  TFoEingabe dialog(MessageParent());
  Configure(dialog, {"Hinweis", "&Weiter", nullptr, true, false}, text);
  dialog.OKBtn->setFocus();
  // The result is ignored, because closing the message by Esc means the same as the button.
  Run(dialog);
}

QDialog* ModalerDialog() {
  // Does not create the window state: before it exists, the answer is simply that no dialog is
  // open.
  return State().Windows ? State().Windows->ModalerDialog.data() : nullptr;
}

void SetModalerDialog(QDialog* dialog) { Windows().ModalerDialog = dialog; }

}  // namespace kx
