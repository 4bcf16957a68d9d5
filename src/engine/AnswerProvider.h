#pragma once

#include "engine/AnswerRequest.h"
#include "engine/AnswerStream.h"

#include <QString>
#include <memory>

// A source of suggested answers.
class AnswerProvider {
public:
    virtual ~AnswerProvider() = default;

    // The source's name (nothing in the application shows it).
    virtual QString name() const = 0;
    // Starts answering at once and returns the answer's stream (see AnswerStream for how to
    // read and cancel it). Never throws: every failure ends the stream with failed().
    virtual std::unique_ptr<AnswerStream> stream(const AnswerRequest& request) = 0;
};
