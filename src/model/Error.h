#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every error that reaches a user: its description is the text views show.
class Error : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A reply or value that is not the JSON a caller expects.
class JsonError : public Error {
public:
    explicit JsonError(QString text)
        : m_text(std::move(text)) {}
    QString description() const override { return m_text; }

private:
    QString m_text;
};

// The description of any exception, for callers that show or log errors of mixed kinds.
QString describe(const std::exception& e);
QString describe(std::exception_ptr e);
