/*
 * Opens one master with validation, summarizes it and prints the result as JSON or text on
 * standard output, with failures on standard error. The exit status is 0 for a master that opened
 * and 1 otherwise, or when a finding is not accepted.
 */
#include "CodeTexts.h"
#include "Commands.h"
#include "Interruption.h"
#include "MasterSummary.h"
#include "OpenFailure.h"
#include "ProgressBar.h"

#include <iostream>

namespace sphyr_tool {

int runInfo(PluginHost& host, const CommandLine& line, bool requireNoFinding) {
    const std::string& path = line.files.at(0);
    ProgressBar bar("Opening the master", line.quiet);
    OpenResult opened = host.openWithValidation(path, &ProgressBar::callback, &bar);
    bar.finish();
    // A signal cancels the open; the interruption, not the cancelled open, is the outcome.
    stopIfInterrupted();
    MasterSummary summary;
    const bool ok = opened.result == 0 && opened.master;
    if (ok) {
        sphyr_storage::PrintmasterStorage& storage = storageOf(opened.master);
        summary = summarizeMaster(storage);
        // Needs the objects that summarizeMaster has just listed, since the counts are stored in
        // them.
        if (line.events) countObjectEvents(storage, summary);
    }
    // Set after the summary, which is assigned whole above and would overwrite them; a failed open
    // carries them too.
    summary.result = opened.result;
    summary.validation = opened.validation;

    if (line.json) {
        nlohmann::ordered_json document = summaryJson(summary, ok);
        if (!ok) document["refused"] = refusalJson(opened);
        // Names that are not valid UTF-8 get replacement characters; the default handler would
        // throw.
        std::cout << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    } else if (ok) {
        std::cout << "File:           " << path << "\n";
        printSummary(summary, std::cout);
        std::cout.flush();
    }
    if (!ok) std::cerr << "sphyr-adm-bwf: " << openFailureText(path, opened) << std::endl;
    // Code 0 counts as no finding, and so does a missing code.
    if (ok && requireNoFinding && opened.validation && *opened.validation) {
        std::cerr << "sphyr-adm-bwf: " << path
                  << " does not read back clean\n  first finding: " << validationCodeText(*opened.validation)
                  << std::endl;
        return 1;
    }
    return ok ? 0 : 1;
}

}  // namespace sphyr_tool
