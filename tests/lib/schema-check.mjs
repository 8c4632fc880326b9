// A small JSON Schema check for answers described by an OpenAPI document: $ref, type, enum,
// properties, required, items and anyOf. Members the schema does not name are errors. A
// member that is not required may be null: the engine's document hides the null of such
// fields (its README says so) while the engine sends it.
// Returns the list of problems, each "path: what"; empty when the value fits.
export function schemaProblems(document, schema, value, at = '$') {
  if (schema.$ref) {
    const name = schema.$ref.replace('#/components/schemas/', '');
    return schemaProblems(document, document.components.schemas[name], value, at);
  }
  if (schema.anyOf) {
    const fits = schema.anyOf.some((option) => schemaProblems(document, option, value, at).length === 0);
    return fits ? [] : [`${at}: fits none of anyOf`];
  }
  if (schema.enum && !schema.enum.includes(value)) return [`${at}: ${JSON.stringify(value)} not in ${schema.enum.join(', ')}`];
  const type = schema.type;
  const kind = value === null ? 'null' : Array.isArray(value) ? 'array' : typeof value;
  const fitsType =
    type === undefined ||
    (type === 'integer' ? Number.isInteger(value) : type === 'number' ? kind === 'number' : type === kind);
  if (!fitsType) return [`${at}: ${kind} is not ${type}`];
  const problems = [];
  if (type === 'array') value.forEach((item, i) => problems.push(...schemaProblems(document, schema.items ?? {}, item, `${at}[${i}]`)));
  if (type === 'object') {
    const properties = schema.properties ?? {};
    for (const name of schema.required ?? []) if (!(name in value)) problems.push(`${at}.${name}: missing`);
    for (const [name, member] of Object.entries(value)) {
      if (!(name in properties)) problems.push(`${at}.${name}: not in the schema`);
      else if (!(member === null && !(schema.required ?? []).includes(name)))
        problems.push(...schemaProblems(document, properties[name], member, `${at}.${name}`));
    }
  }
  return problems;
}
