#pragma once
// A paint device that draws nothing and records what it is asked to draw:
// lines and rectangles with their pen widths, and text runs with their
// positions. Its resolution is 254 dots per inch, so one device unit is a
// tenth of a millimetre and the records read in the layout's own units.

#include <QFontMetricsF>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextItem>

#include <memory>
#include <vector>

namespace guitest {

struct RecordedLine {
    QLineF line;
    double penWidth;
};
struct RecordedRect {
    QRectF rect;
    double penWidth;
};
struct RecordedText {
    QPointF baseline;  // start of the run on its baseline
    QString text;
    double width;      // advance of the run
    double ascent;
    double descent;
};

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyPen)
            m_pen = state.pen();
        if (state.state() & QPaintEngine::DirtyFont)
            m_font = state.font();
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            lines_.push_back({lines[i], m_pen.widthF()});
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            rects_.push_back({rects[i], m_pen.widthF()});
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts_.push_back({p, item.text(), item.width(), item.ascent(), item.descent()});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    std::vector<RecordedLine> lines_;
    std::vector<RecordedRect> rects_;
    std::vector<RecordedText> texts_;

private:
    QPen m_pen;
    QFont m_font;
};

class RecordingDevice : public QPaintDevice {
public:
    // An A4 page, portrait.
    RecordingDevice(int widthTenths = 2100, int heightTenths = 2970)
        : m_width(widthTenths), m_height(heightTenths), m_engine(std::make_unique<RecordingEngine>())
    {
    }
    ~RecordingDevice() override = default;

    QPaintEngine* paintEngine() const override { return m_engine.get(); }
    RecordingEngine& Engine() { return *m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_width;
        case PdmHeight: return m_height;
        case PdmWidthMM: return m_width / 10;
        case PdmHeightMM: return m_height / 10;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 254;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    int m_width;
    int m_height;
    std::unique_ptr<RecordingEngine> m_engine;
};

}  // namespace guitest
