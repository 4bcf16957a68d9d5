/*
 * Turns a text into a column of small prompter lines. The constructor installs the layout and then
 * calls setText, which cuts the text and reuses, removes or appends rows until they match the
 * lines.
 */
#include "wizard/PrompterSample.h"

#include "ui/Palette.h"
#include "ui/PrompterLineWidget.h"

#include <QVBoxLayout>

namespace {
constexpr qreal sampleSize = 11;
}

PrompterSample::PrompterSample(const QString& text, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    setText(text);
}

QStringList PrompterSample::sampleLines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void PrompterSample::setText(const QString& text) {
    const QStringList lines = sampleLines(text);
    // The cast relies on the constructor having installed a QVBoxLayout before its first call
    // here.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Deleting a child widget also takes it out of the layout.
    while (m_rows.size() > lines.size())
        delete m_rows.takeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i < m_rows.size()) {
            m_rows[i]->setLine(lines[i], false, sampleSize);
            continue;
        }
        auto* row = new PrompterLineWidget(lines[i], false, sampleSize, this);
        row->setForeground(Palette::withOpacity(Palette::text(), 0.9));
        column->addWidget(row);
        m_rows.append(row);
    }
}
