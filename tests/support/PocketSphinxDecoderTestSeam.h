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
    // Holds the thread of each of the model's decoders loaded ahead and not taken yet in a
    // job that waits at the gate.
    static void holdPreloads(const QString& modelDirectory, std::shared_ptr<Gate> gate) {
        PocketSphinxDecoder::postToPreloads(modelDirectory, [gate](PocketSphinxDecoder&) { gate->wait(); });
    }
};
