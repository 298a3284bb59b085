// Owners of the OpenSSL handles the report signatures use, so that every path frees them.
#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>

#include <memory>

namespace datrel {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
using UniqueBio = std::unique_ptr<BIO, BioFree>;
using UniqueCms = std::unique_ptr<CMS_ContentInfo, CmsFree>;

}  // namespace datrel
