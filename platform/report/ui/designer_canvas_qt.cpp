// Canvas items: snapping, the resize handle and the drop target.
#include "report/ui/designer_canvas_qt.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace report {
namespace {

// Shows bands and objects in a graphics scene and turns drags into geometry in millimetres.
// Dragging an object passes through ObjectItem::itemChange, which snaps the position; dragging its
// handle passes through HandleItem::itemChange, which snaps the corner and calls ResizeTo. Both
// end in Changed, but nothing is snapped or reported until Arm is called, so items can be placed
// first. CanvasView works apart from this and forwards dropped fields to OnDropField.
constexpr double kHandleUnits = 6;

// The handle: moving it resizes its object.
class HandleItem : public QGraphicsRectItem {
 public:
  // The square lies up and left of its own origin, so the handle's position is exactly the
  // object's bottom right corner. As a child item it moves with the object and is deleted by it.
  explicit HandleItem(ObjectItem* owner) : QGraphicsRectItem(-kHandleUnits, -kHandleUnits, kHandleUnits, kHandleUnits, owner), owner_(owner) {
    setBrush(Qt::darkBlue);
    setPen(Qt::NoPen);
    setCursor(Qt::SizeFDiagCursor);
  }

 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override {
    if (change == ItemPositionChange && owner_->Armed()) {
      const QPointF p = value.toPointF();
      // The corner stays at least 1 mm (4 units) from the top left, so an object cannot be dragged
      // to nothing: 1 unit snaps to 0 and is raised to 4.
      return QPointF(std::max(SnapToMm(p.x()), kCanvasUnitsPerMm), std::max(SnapToMm(p.y()), kCanvasUnitsPerMm));
    }
    if (change == ItemPositionHasChanged) owner_->ResizeTo(value.toPointF());
    return QGraphicsRectItem::itemChange(change, value);
  }

 private:
  ObjectItem* owner_;
};

}  // namespace

// Halves go away from zero: 9 units become 8, while 10 units (2.5 mm) become 12.
double SnapToMm(double units) { return std::round(units / kCanvasUnitsPerMm) * kCanvasUnitsPerMm; }

BandItem::BandItem(int band, double widthMm, double heightMm)
    : QGraphicsRectItem(0, 0, widthMm * kCanvasUnitsPerMm, heightMm * kCanvasUnitsPerMm), band_(band) {
  setBrush(QColor(250, 250, 245));
  setPen(QPen(Qt::gray, 0));
  setFlags(ItemIsSelectable);
}

ObjectItem::ObjectItem(int band, int object, double widthMm, double heightMm, const QString& caption,
                       QGraphicsItem* parent)
    : QGraphicsRectItem(0, 0, widthMm * kCanvasUnitsPerMm, heightMm * kCanvasUnitsPerMm, parent),
      band_(band),
      object_(object),
      caption_(caption),
      handle_(new HandleItem(this)) {
  setPen(QPen(Qt::darkGray, 0));
  setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
  // Placed before the flags are set: without ItemSendsGeometryChanges the move sends no
  // itemChange, so ResizeTo is not called during construction.
  handle_->setPos(rect().bottomRight());
  handle_->setFlags(ItemIsMovable | ItemSendsGeometryChanges);
}

QRectF ObjectItem::GeometryMm() const {
  return {pos().x() / kCanvasUnitsPerMm, pos().y() / kCanvasUnitsPerMm, rect().width() / kCanvasUnitsPerMm,
          rect().height() / kCanvasUnitsPerMm};
}

void ObjectItem::ResizeTo(QPointF corner) {
  if (corner == rect().bottomRight()) return;
  prepareGeometryChange();
  setRect(0, 0, corner.x(), corner.y());
  if (armed_ && Changed) Changed(*this, GeometryMm());
}

QVariant ObjectItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  if (change == ItemPositionChange && armed_) {
    const QPointF p = value.toPointF();
    return QPointF(std::max(SnapToMm(p.x()), 0.0), std::max(SnapToMm(p.y()), 0.0));
  }
  // By now the position is applied, so GeometryMm gives the new one. A drag gets here at each new
  // position, not just at release.
  if (change == ItemPositionHasChanged && armed_ && Changed) Changed(*this, GeometryMm());
  return QGraphicsRectItem::itemChange(change, value);
}

void ObjectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  QGraphicsRectItem::paint(painter, option, widget);
  painter->save();
  QFont font = painter->font();
  font.setPixelSize(static_cast<int>(3 * kCanvasUnitsPerMm));
  painter->setFont(font);
  painter->setClipRect(rect());
  painter->drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
  painter->restore();
}

CanvasView::CanvasView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent) {
  setAcceptDrops(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

const char* CanvasView::FieldMimeType() { return "application/x-report-field"; }

void CanvasView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(QLatin1String(FieldMimeType()))) event->acceptProposedAction();
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(QLatin1String(FieldMimeType()))) event->acceptProposedAction();
}

void CanvasView::dropEvent(QDropEvent* event) {
  const QByteArray data = event->mimeData()->data(QLatin1String(FieldMimeType()));
  const QStringList parts = QString::fromUtf8(data).split(QLatin1Char('\n'));
  // Data without exactly one line break is ignored, and so is a drop without the format, whose
  // empty data splits into a single part.
  if (parts.size() != 2 || !OnDropField) return;
  OnDropField(parts[0], parts[1], mapToScene(event->position().toPoint()));
  event->acceptProposedAction();
}

}  // namespace report
