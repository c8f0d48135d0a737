#pragma once

#include <QColor>
#include <QFont>
#include <QProxyStyle>

class QPushButton;

namespace tovanel {

// The program's push buttons are drawn whole by one of these styles, set on each button with
// apply(): none of the base style's bevel, focus frame or default-button ring shows, and the whole
// rectangle takes clicks. Every other control keeps the application style.
class ButtonStyle : public QProxyStyle {
    Q_OBJECT

public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
        const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;

protected:
    struct Look {
        const QFont* font = nullptr;
        int padding = 0;
        // Outline and primary buttons grow with a taller label; the small button never does.
        int minHeight = 0;
        bool fixedHeight = false;
        qreal radius = 0;
    };

    ButtonStyle(Look look);

    virtual QColor background(bool pressed) const = 0;
    virtual QColor ink(bool enabled) const = 0;
    // No stroke when invalid.
    virtual QColor outline() const { return {}; }

private:
    Look look_;
};

// The ordinary button: light text on the surface colour, outlined; dim text when disabled.
class OutlineButtonStyle final : public ButtonStyle {
    Q_OBJECT

public:
    OutlineButtonStyle();
    static QPushButton* apply(QPushButton* button);

protected:
    QColor background(bool pressed) const override;
    QColor ink(bool enabled) const override;
    QColor outline() const override;
};

// The one main action of a form, in the accent colour. It has no disabled look of its own.
class PrimaryButtonStyle final : public ButtonStyle {
    Q_OBJECT

public:
    PrimaryButtonStyle();
    static QPushButton* apply(QPushButton* button);

protected:
    QColor background(bool pressed) const override;
    QColor ink(bool enabled) const override;
};

// The compact bordered button of a row ("Scan", "Edit"). It has no disabled look of its own.
class SmallButtonStyle final : public ButtonStyle {
    Q_OBJECT

public:
    SmallButtonStyle();
    static QPushButton* apply(QPushButton* button);

protected:
    QColor background(bool pressed) const override;
    QColor ink(bool enabled) const override;
    QColor outline() const override;
};

} // namespace tovanel
