#pragma once

#include "adm/AdmContentInfo.h"
#include "adm/AdmDocument.h"

#include <string>

struct sphyr_storage_sys_s;

namespace sphyr_storage_adm {

// Checks the structure of a parsed document and reduces it to its content
// summary. Findings are reported through the document and recorded as its
// validation code in validation mode; the summary's own code is 0. Throws
// AudioContentMismatchAudioObject for an audioObject that no audioContent
// lists, and InvalidDocumentFormatMissingAudioBlockFormat for a track that
// leads to no channel format, in every mode.
AdmContentInfo validateAdm(sphyr_storage_sys_s* sys, AdmDocument& document);

// Drops the first three characters (the "RC_" the writer adds) of a label of
// four or more characters; shorter labels come back unchanged.
std::string stripRoomCentricPrefix(const std::string& label);

}  // namespace sphyr_storage_adm
