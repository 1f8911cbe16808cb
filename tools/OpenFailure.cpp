/*
 * Turns a failed open into text for the terminal and into a JSON value. Both forms take the reason
 * from one helper, which falls back to the meaning of the result code when the host gave no words
 * of its own.
 */
#include "OpenFailure.h"

#include "CodeTexts.h"

#include <sphyr_storage/ResultCode.h>
#include <sphyr_storage/ValidationCode.h>

namespace sphyr_tool {

namespace {

std::string reasonOf(const OpenResult& opened) {
    return opened.reason.empty() ? sphyr_storage::resultCodeMeaning(opened.result) : opened.reason;
}

}  // namespace

std::string openFailureText(const std::string& path, const OpenResult& opened) {
    std::string text = "cannot open " + path + ": " + reasonOf(opened);
    if (opened.refused) text += "\n  refused: " + validationCodeText(*opened.refused);
    // Two optionals are compared, so a finding without a refusing code counts as different and is
    // printed, while a finding equal to the refusing code is not told twice.
    if (opened.validation && opened.validation != opened.refused)
        text += "\n  first finding: " + validationCodeText(*opened.validation);
    return text;
}

nlohmann::ordered_json refusalJson(const OpenResult& opened) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["code"] = opened.refused ? nlohmann::ordered_json(*opened.refused) : nlohmann::ordered_json(nullptr);
    json["meaning"] = opened.refused ? nlohmann::ordered_json(sphyr_storage::validationCodeMeaning(*opened.refused))
                                     : nlohmann::ordered_json(nullptr);
    json["reason"] = reasonOf(opened);
    return json;
}

}  // namespace sphyr_tool
