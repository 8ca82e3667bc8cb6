#include "app/XYImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace lumbrevia {

XYImageView::XYImageView(int width, int height, QWidget* parent)
    : QWidget(parent), canvas_(std::make_unique<QtCanvas>(width, height)), image_(std::make_unique<TXYImage>(*canvas_)),
      designSize_(width, height)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

XYImageView::~XYImageView() = default;

QSize XYImageView::DeviceSize() const
{
    // On a scaled display a control's pixel is several of the display's: the surface takes the
    // display's, so the drawing is made at the resolution it is seen in and shown one to one.
    // Before the window is first shown it has no ratio of its own yet: it opens on its screen.
    const QScreen* display = window()->windowHandle() ? nullptr : screen();
    const qreal ratio = display ? display->devicePixelRatio() : devicePixelRatioF();
    // A control not laid out yet (the start-up drawing comes before the window is shown) has
    // the size it was made with.
    const QSize logical = width() > 0 && height() > 0 ? size() : designSize_;
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

void XYImageView::FitSurfaceToControl()
{
    const QSize size = DeviceSize();
    if (size.width() > 0 && size.height() > 0) image_->SetSize(size.width(), size.height());
}

QRectF XYImageView::ShownRect() const
{
    // A sawing drawing keeps its proportions: a bitmap of another shape than the control (the
    // window was resized and the drawing not yet made again) is scaled alike both ways and
    // centred, with white on the two sides it does not fill.
    const QImage& bitmap = canvas_->Image();
    if (bitmap.isNull() || width() <= 0 || height() <= 0) return QRectF(rect());
    const QSizeF fitted = QSizeF(bitmap.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void XYImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage& bitmap = canvas_->Image();
    const QRectF shown = ShownRect();
    if (shown != QRectF(rect())) p.fillRect(rect(), Qt::white);
    // A bitmap of the control's device pixels is copied as it is; one of another size is scaled
    // smoothly.
    p.setRenderHint(QPainter::SmoothPixmapTransform, bitmap.size() != DeviceSize());
    p.drawImage(shown, bitmap, QRectF(bitmap.rect()));
}

void XYImageView::mousePressEvent(QMouseEvent* event)
{
    const QImage& bitmap = canvas_->Image();
    const QRectF shown = ShownRect();
    const QPointF pos = event->position() - shown.topLeft();
    const int x = shown.width() > 0 ? static_cast<int>(std::floor(pos.x() * bitmap.width() / shown.width())) : 0;
    const int y = shown.height() > 0 ? static_cast<int>(std::floor(pos.y() * bitmap.height() / shown.height())) : 0;
    emit mouseDown(event->button(), x, y);
}

}  // namespace lumbrevia
