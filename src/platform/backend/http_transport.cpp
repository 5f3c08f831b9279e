/*
 * Anchors the abstract transport's virtual destructor in one translation unit.
 */
#include "platform/backend/http_transport.h"

HttpTransport::~HttpTransport() = default;
