#pragma once
// The drawing anchor the view benchmarks print their figures against: a bare QPainter filling an
// image of the view's size and drawing the same points as polylines, in the same run.
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace TessarynBench {

// Best-of-`reps` nanoseconds to fill a width x height image and draw each lane as one polyline
// (the pixel format the views' raster canvas draws into).
inline double PolylineNanoseconds(const std::vector<QPolygonF>& lanes, int width, int height, int reps = 20)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    double best = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0xF2, 0x5C, 0x01), 1.0));
        for (const QPolygonF& lane : lanes)
            painter.drawPolyline(lane);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    return std::max(best, 1.0);
}

} // namespace TessarynBench
