#pragma once

#include "core/rules/payment_tender.h"

// The sales receipts of a time window taken by one payment tender: their totals and count.
struct TenderTotal {
    PaymentTender tender;
    double amount = 0;
    int count = 0;

    bool operator==(const TenderTotal& o) const
    {
        return tender.value() == o.tender.value() && amount == o.amount && count == o.count;
    }
};
