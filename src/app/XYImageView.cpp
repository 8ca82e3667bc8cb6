#include "app/XYImageView.h"

#include <QMouseEvent>
#include <QPainter>

namespace lumbrevia {

XYImageView::XYImageView(int width, int height, QWidget* parent)
    : QWidget(parent), canvas_(std::make_unique<QtCanvas>(width, height)), image_(std::make_unique<TXYImage>(*canvas_))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

XYImageView::~XYImageView() = default;

void XYImageView::FitSurfaceToControl()
{
    if (width() > 0 && height() > 0) image_->SetSize(width(), height());
}

void XYImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), canvas_->Image());
}

void XYImageView::mousePressEvent(QMouseEvent* event)
{
    const QImage& bitmap = canvas_->Image();
    const QPointF pos = event->position();
    const int x = width() > 0 ? static_cast<int>(pos.x() * bitmap.width() / width()) : 0;
    const int y = height() > 0 ? static_cast<int>(pos.y() * bitmap.height() / height()) : 0;
    emit mouseDown(event->button(), x, y);
}

}  // namespace lumbrevia
