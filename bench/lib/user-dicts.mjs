// A user dictionary of the size a user has after some months: 300 fixed and 100 candidates words
// taken from the text, so the dictionary step has real work.
export function userDicts(sample) {
  const words = [...new Set(sample.match(/[\p{Script=Han}]{2,4}/gu) ?? [])].slice(0, 400);
  const entries = words.map((surface, i) => (i < 300 ? { surface, fixed: 'よみ' } : { surface, candidates: ['よみ', 'よみかた'] }));
  return [{ id: 'mine', name: 'マイ辞書', entries }];
}
