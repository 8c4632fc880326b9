// One field of a CSV file the page writes.

/** The field as it is, or in double quotes with each quote doubled when it holds a quote, a comma or a line break. */
export function csvField(value: string): string {
  return /[",\n\r]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
}
