#pragma once

#include "Gate.h"

#include "platform/PocketSphinxDecoder.h"

#include <memory>

// What the speech decoders keep to themselves, for the tests that check it.
class PocketSphinxDecoderTestSeam {
public:
    // Decoders of the model loaded ahead by preload(), not taken by a launch, and loaded.
    static int loadedPreloads(const QString& modelDirectory) {
        return PocketSphinxDecoder::loadedPreloads(modelDirectory);
    }
    // Runs hook on each decoder's thread before it loads its model; empty: nothing.
    static void setBeforeLoad(std::function<void()> hook) {
        PocketSphinxDecoder::setBeforeLoad(std::move(hook));
    }
    // Holds the thread of each of the model's decoders loaded ahead and not taken yet in a
    // job that waits at the gate.
    static void holdPreloads(const QString& modelDirectory, std::shared_ptr<Gate> gate) {
        PocketSphinxDecoder::postToPreloads(modelDirectory, [gate](PocketSphinxDecoder&) { gate->wait(); });
    }
};
