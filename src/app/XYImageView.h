#pragma once
// The image control that shows a plotting surface: the surface's bitmap shown over the control,
// and mouse presses reported in the surface's pixel coordinates.

#include <QWidget>
#include <memory>

#include "plot/XYImage.h"
#include "render/QtCanvas.h"

namespace lumbrevia {

class XYImageView : public QWidget {
    Q_OBJECT
public:
    XYImageView(int width, int height, QWidget* parent);
    ~XYImageView() override;

    // The plotting surface; drawing on it shows at the next repaint.
    TXYImage& Image() { return *image_; }
    const QImage& Bitmap() const { return canvas_->Image(); }
    // The surface takes the control's present size, in the display's pixels, for the next
    // drawing.
    void FitSurfaceToControl();
    QSize DeviceSize() const;
    // Where the bitmap is shown in the control: all of it when the two have one shape, else
    // scaled alike both ways and centred.
    QRectF ShownRect() const;

signals:
    // Any mouse button, in the pixels of the surface's bitmap.
    void mouseDown(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<QtCanvas> canvas_;
    std::unique_ptr<TXYImage> image_;
    QSize designSize_;
};

}  // namespace lumbrevia
