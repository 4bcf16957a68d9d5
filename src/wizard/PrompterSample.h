#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class PrompterLineWidget;

// A miniature answer, as the answer-style cards show it: one prompter line at 11 px per line
// of the text, headings, bullets and lead labels drawn as the live panel draws them.
class PrompterSample : public QWidget {
    Q_OBJECT
public:
    explicit PrompterSample(const QString& text = {}, QWidget* parent = nullptr);

    // Changes the rows in place.
    void setText(const QString& text);
    int rowCount() const { return m_rows.size(); }

    // The rows of a text: cut at every line feed, empty pieces dropped, lines of blanks kept.
    static QStringList sampleLines(const QString& text);

private:
    QList<PrompterLineWidget*> m_rows;
};
