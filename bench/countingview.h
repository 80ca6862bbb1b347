#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/transcript.h"

// A results view that draws nothing: it reads each new part of the transcript once and
// counts the completion lines of the questions for one name, "Complete: NAME" (the empty
// code: answered, NOERROR) apart from "Complete:CODE NAME" (failed).
class CountingView final : public ResultsView {
public:
    explicit CountingView(std::string name) : m_answeredLine("Complete: " + std::move(name)) {}

    void showText(std::string_view text, std::size_t dropped) override;

    long answered() const { return m_answered; }
    long failed() const { return m_failed; }
    // True when lines went before they were shown, so that the counts may be short.
    bool lost() const { return m_lost; }

private:
    const std::string m_answeredLine;
    std::size_t m_shown = 0; // the length of the text last shown
    long m_answered = 0;
    long m_failed = 0;
    bool m_lost = false;
};
