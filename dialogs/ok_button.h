#pragma once
// A push button of the OK kind: the toolkit's own OK caption and glyph.
//
// With a glyph margin the glyph sits that many pixels from the left edge and the caption is
// centred in the space to its right; without one the style lays out both, centred together.

#include <QPushButton>

class QPaintEvent;

namespace dialogs
{

class OkButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int kStyleLayout = -1;

    explicit OkButton(QWidget *parent = nullptr, int glyphMargin = kStyleLayout);

    int glyphMargin() const { return m_glyphMargin; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_glyphMargin = kStyleLayout;
};

} // namespace dialogs
