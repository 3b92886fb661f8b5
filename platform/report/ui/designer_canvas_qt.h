// The designer's canvas: bands stacked down a QGraphicsScene, each with its
// objects as movable items and a resize handle at their bottom right corner.
// Positions and sizes snap to whole millimetres; every finished move or
// resize is reported to the designer, which writes it into the template.
// Fields dragged from the data panel are dropped onto the view.
#pragma once

#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <functional>

namespace report {

// Scene units per millimetre.
constexpr double kCanvasUnitsPerMm = 4;

// Rounds scene units to whole millimetres.
double SnapToMm(double units);

// A band of the template (index Band into the template's bands).
class BandItem : public QGraphicsRectItem {
 public:
  BandItem(int band, double widthMm, double heightMm);
  // The band's index in the template.
  int Band() const { return band_; }
  // The item type qgraphicsitem_cast tells bands by.
  enum { Type = UserType + 1 };
  int type() const override { return Type; }

 private:
  int band_;
};

// An object of a band; reports moves and resizes through Changed.
class ObjectItem : public QGraphicsRectItem {
 public:
  ObjectItem(int band, int object, double widthMm, double heightMm, const QString& caption, QGraphicsItem* parent);
  // The indexes of the band and of the object in it.
  int Band() const { return band_; }
  int Object() const { return object_; }
  // Called with the new geometry in mm (left, top, width, height) after a move or resize.
  std::function<void(ObjectItem&, QRectF)> Changed;
  // The geometry in mm, in band coordinates.
  QRectF GeometryMm() const;
  // The resize handle at the bottom right corner.
  QGraphicsRectItem* Handle() const { return handle_; }
  // Sets the size from a handle position (scene units, item coordinates).
  void ResizeTo(QPointF corner);
  // Starts snapping and reporting changes (after the item is placed as the template has it).
  void Arm() { armed_ = true; }
  bool Armed() const { return armed_; }
  // The item type qgraphicsitem_cast tells objects by.
  enum { Type = UserType + 2 };
  int type() const override { return Type; }

 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  int band_;
  int object_;
  QString caption_;
  QGraphicsRectItem* handle_;
  bool armed_ = false;
};

// The view; a dropped data-panel field is handed to OnDropField with its
// scene position.
class CanvasView : public QGraphicsView {
  Q_OBJECT
 public:
  explicit CanvasView(QGraphicsScene* scene, QWidget* parent = nullptr);
  // The MIME type of a dragged field: "<dataset>\n<field>" in UTF-8.
  static const char* FieldMimeType();
  // Receives a dropped field.
  std::function<void(const QString& dataset, const QString& field, QPointF scenePos)> OnDropField;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace report
