#pragma once
#include <vector>

// The records of a result chain (a store read's CardRecord or DeviceRecord
// list) as values, in chain order; the chain is released.
template <class Record> std::vector<Record> TakeChain(Record* head)
{
    std::vector<Record> records;
    while (head) {
        Record* next = head->next;
        records.push_back(*head);
        records.back().next = nullptr;
        delete head;
        head = next;
    }
    return records;
}
